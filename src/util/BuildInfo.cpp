/*
 * Loads the build's property texts into one map when the object is constructed and answers
 * version() and timestamp() from that map. The constructor fetches each resource through the
 * lookup and passes it to parseProperties(), so tests of the map see the merged result. The
 * timestamp stays text until timestamp() is called, which means a malformed one goes unnoticed
 * before then. parseTimestamp() walks its text with readNumber() and expect(), which share one
 * position.
 */
#include "util/BuildInfo.hpp"

#include "util/Exceptions.hpp"
#include "util/Oops.hpp"
#include "util/Text.hpp"

#include <charconv>
#include <exception>

namespace util {

namespace buildresources {
extern const std::string_view GIT_PROPERTIES;
extern const std::string_view SCROLLWICK_PROPERTIES;
}  // namespace buildresources

namespace {

// Order matters: both texts are parsed into the same map, and a later value overwrites an earlier
// one.
constexpr std::string_view RESOURCES[] = {"git.properties", "scrollwick.properties"};

// Reads exactly `width` digits (one or more when width is 0) at pos.
bool readNumber(std::string_view text, std::size_t& pos, std::size_t width, int& value) {
    // The scan stops at the width even if more digits follow: with width 2, "091" reads 09 and
    // leaves pos at the "1". On failure pos stays where it was.
    std::size_t end = pos;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9' && (width == 0 || end - pos < width)) {
        ++end;
    }
    std::size_t digits = end - pos;
    if (digits == 0 || (width != 0 && digits != width)) return false;
    auto [ptr, ec] = std::from_chars(text.data() + pos, text.data() + end, value);
    // A run of digits too large for an int, possible when width is 0, is reported by from_chars
    // and counts as no match.
    if (ec != std::errc() || ptr != text.data() + end) return false;
    pos = end;
    return true;
}

bool expect(std::string_view text, std::size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

}  // namespace

BuildInfo::BuildInfo() : BuildInfo(&BuildInfo::embeddedResource) {}

BuildInfo::BuildInfo(const ResourceLookup& lookup) {
    for (std::string_view name : RESOURCES) {
        std::optional<std::string> text = lookup(name);
        if (!text) {
            throw MissingValueError("The build information resource \"" + std::string(name) +
                                    "\" is missing.");
        }
        try {
            parseProperties(*text, name, _props);
        } catch (const IoError&) {
            Oops::fatal(std::current_exception());
        }
    }
}

std::optional<std::string> BuildInfo::version() const {
    auto it = _props.find("sw.version");
    if (it == _props.end()) return std::nullopt;
    return it->second;
}

// An absent key gives nothing, whereas a value that is present but does not parse is fatal.
std::optional<std::chrono::sys_seconds> BuildInfo::timestamp() const {
    auto it = _props.find("sw.timestamp");
    if (it == _props.end()) return std::nullopt;
    try {
        return parseTimestamp(it->second);
    } catch (const std::exception&) {
        Oops::fatal(std::current_exception());
    }
}

std::optional<std::string> BuildInfo::embeddedResource(std::string_view name) {
    if (name == "git.properties") return std::string(buildresources::GIT_PROPERTIES);
    if (name == "scrollwick.properties") return std::string(buildresources::SCROLLWICK_PROPERTIES);
    return std::nullopt;
}

std::chrono::sys_seconds BuildInfo::parseTimestamp(std::string_view text) {
    using namespace std::chrono;
    std::size_t pos = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int offsetHours = 0, offsetMinutes = 0;
    // The && chain stops at the first mismatch, so each step starts where the last successful one
    // ended, and fields not reached keep 0.
    bool fits = readNumber(text, pos, 0, year) && expect(text, pos, '.') && readNumber(text, pos, 2, month) &&
                expect(text, pos, '.') && readNumber(text, pos, 2, day) && expect(text, pos, '.') &&
                readNumber(text, pos, 2, hour) && expect(text, pos, '.') &&
                readNumber(text, pos, 2, minute) && expect(text, pos, '.') &&
                readNumber(text, pos, 2, second) && expect(text, pos, '.');
    int sign = 0;
    if (fits && pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        sign = text[pos] == '+' ? 1 : -1;
        ++pos;
        // The offset is four digits without a colon: "+0530" gives 5 hours and 30 minutes.
        fits = readNumber(text, pos, 2, offsetHours) && readNumber(text, pos, 2, offsetMinutes);
    } else {
        fits = false;
    }
    // Built even when the text did not fit; the check below rejects it then. date.ok() also
    // refuses days the month lacks, such as 2023.02.29.
    year_month_day date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                        std::chrono::day{static_cast<unsigned>(day)}};
    // Hour 24 of the clock from 1 to 24 is hour 0 of the same day.
    if (!fits || pos != text.size() || year > 32767 || !date.ok() || hour > 24 || minute > 59 ||
        second > 59 || offsetHours > 18 || offsetMinutes > 59) {
        throw RangeError("The build time \"" + std::string(text) +
                         "\" does not fit the pattern u.MM.dd.kk.mm.ss.Z.");
    }
    seconds local = sys_days{date}.time_since_epoch() + hours{hour % 24} + minutes{minute} + seconds{second};
    seconds offset = sign * (hours{offsetHours} + minutes{offsetMinutes});
    // Local time is ahead of UTC for a positive offset, so it is subtracted: 17:09:13 with +0200
    // becomes 15:09:13 UTC.
    return sys_seconds{local - offset};
}

void BuildInfo::parseProperties(std::string_view text, std::string_view name,
                                std::map<std::string, std::string>& into) {
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline gives npos; substr() then took all that was left, and
        // clearing the text ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::string_view content = text::trim(line);
        if (content.empty() || content.front() == '#') continue;
        std::size_t equals = content.find('=');
        // No "=" at all and nothing before it both lead to an empty key, so one test below covers
        // the two cases.
        std::string_view key =
            equals == std::string_view::npos ? std::string_view{} : text::trim(content.substr(0, equals));
        if (key.empty()) {
            throw IoError("I can't read line " + std::to_string(lineNumber) +
                          " of the build information resource \"" + std::string(name) + "\".");
        }
        // Only the first "=" separates: "a=b=c" stores "b=c" under "a", and "a=" stores an empty
        // value.
        std::string_view value = content.substr(equals + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
            value.remove_prefix(1);
        }
        into[std::string(key)] = std::string(value);
    }
}

}  // namespace util
