#include "util/Filename.hpp"
#include "util/Text.hpp"

#include "util/Exceptions.hpp"

#include <limits>
#include <optional>

namespace util {

namespace {

// ASCII white space, as the file-name rules see it.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isStemChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '_' || c == '=' ||
           c == '+' || c == '-';
}

// The length of the line terminator (LF, CR, U+0085, U+2028, U+2029) at pos, or 0.
std::size_t terminatorAt(std::string_view s, std::size_t pos) {
    char c = s[pos];
    if (c == '\n' || c == '\r') return 1;
    if (c == '\xC2' && pos + 1 < s.size() && s[pos + 1] == '\x85') return 2;
    if (c == '\xE2' && pos + 2 < s.size() && s[pos + 1] == '\x80' &&
        (s[pos + 2] == '\xA8' || s[pos + 2] == '\xA9')) {
        return 3;
    }
    return 0;
}

bool holdsTerminator(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (terminatorAt(s, i) != 0) return true;
    }
    return false;
}

// The length of the line break that ends the text (CR LF counting as one), or 0.
std::size_t finalTerminatorLength(std::string_view s) {
    if (s.size() >= 2 && s[s.size() - 2] == '\r' && s.back() == '\n') return 2;
    for (std::size_t length = 1; length <= 3 && length <= s.size(); ++length) {
        if (terminatorAt(s, s.size() - length) == length) return length;
    }
    return 0;
}

// Replaces every sign together with the white space on either side of it.
std::string replaceWithSurroundingSpace(std::string_view s, char sign, std::string_view to) {
    std::string out;
    out.reserve(s.size() + 8);
    std::size_t i = 0;
    while (i < s.size()) {
        if (!isSpace(s[i]) && s[i] != sign) {
            out.push_back(s[i++]);
            continue;
        }
        std::size_t j = i;
        while (j < s.size() && isSpace(s[j])) ++j;
        if (j < s.size() && s[j] == sign) {
            out.append(to);
            i = j + 1;
            while (i < s.size() && isSpace(s[i])) ++i;
        } else {
            out.append(s.substr(i, j - i));
            i = j;
        }
    }
    return out;
}

// Removes the run of dots at the end of the text, or just before a line break that ends it.
std::string removeFinalDots(std::string s) {
    std::size_t end = s.size();
    if (end == 0 || s.back() != '.') end -= finalTerminatorLength(s);
    std::size_t start = end;
    while (start > 0 && s[start - 1] == '.') --start;
    s.erase(start, end - start);
    return s;
}

// Every run of characters that may not stand in a stem becomes one blank.
std::string collapseForeignRuns(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    bool inRun = false;
    for (char c : s) {
        if (isStemChar(c)) {
            out.push_back(c);
            inRun = false;
        } else if (!inRun) {
            out.push_back(' ');
            inRun = true;
        }
    }
    return out;
}

// Where "(number)" ends at end, the position of its "("; the number has no leading zero.
std::optional<std::size_t> numberInParenthesesEndingAt(std::string_view s, std::size_t end) {
    if (end < 3 || s[end - 1] != ')') return std::nullopt;
    std::size_t first = end - 1;
    while (first > 0 && isDigit(s[first - 1])) --first;
    if (first == end - 1 || first == 0 || s[first - 1] != '(' || s[first] == '0') return std::nullopt;
    return first - 1;
}

}  // namespace

std::string Filename::scrub(std::string_view title) {
    std::string s = util::text::replaceAll(title, "D&D", "DnD");
    s = replaceWithSurroundingSpace(s, '&', " and ");
    s = replaceWithSurroundingSpace(s, ':', " - ");
    s = removeFinalDots(std::move(s));
    // The runs become single blanks, so no run of white space is left to shorten.
    return collapseForeignRuns(s);
}

std::string Filename::removeExtension(std::string_view name) {
    std::size_t lastDot = name.rfind('.');
    if (lastDot == std::string_view::npos) return std::string(name);
    std::string_view stem = name.substr(0, lastDot);
    if (holdsTerminator(stem)) return std::string(name);
    return std::string(stem);
}

Filename::MaybeNumberedFilename::MaybeNumberedFilename(std::string name) : _name(std::move(name)) {
    std::string_view s = _name;
    // The base is the shortest prefix after which the rest is "(number)" and/or ".ext",
    // with no dot in the extension.
    std::size_t lastDot = s.rfind('.');
    std::size_t baseEnd = s.size();
    std::optional<std::size_t> numberStart;
    bool hasExt = false;
    auto consider = [&](std::size_t candidate, std::optional<std::size_t> number, bool ext) {
        if (candidate < baseEnd) {
            baseEnd = candidate;
            numberStart = number;
            hasExt = ext;
        }
    };
    if (auto number = numberInParenthesesEndingAt(s, s.size())) consider(*number, number, false);
    if (lastDot != std::string_view::npos) {
        consider(lastDot, std::nullopt, true);
        if (auto number = numberInParenthesesEndingAt(s, lastDot)) consider(*number, number, true);
    }

    if (holdsTerminator(s.substr(0, baseEnd))) {
        throw Error("Filename parse failure: [" + _name + "]");
    }
    _base = std::string(s.substr(0, baseEnd));
    _hasDot = lastDot != std::string_view::npos;
    if (hasExt) _ext = std::string(s.substr(lastDot + 1));
    if (numberStart) {
        std::size_t numberEnd = hasExt ? lastDot - 1 : s.size() - 1;
        long long value = 0;
        for (std::size_t i = *numberStart + 1; i < numberEnd; ++i) {
            value = value * 10 + (s[i] - '0');
            if (value > std::numeric_limits<std::int32_t>::max()) {
                throw RangeError("Filename number out of range: [" + _name + "]");
            }
        }
        _idx = static_cast<std::int32_t>(value);
    }
}

Filename::MaybeNumberedFilename::MaybeNumberedFilename(std::string base, std::int32_t idx, bool hasDot,
                                                       std::string ext)
    : _base(std::move(base)), _ext(std::move(ext)), _idx(idx), _hasDot(hasDot) {
    _name = _base;
    if (_idx >= 0) {
        if (!_base.empty() && _base.back() != ' ') _name.push_back(' ');
        _name.append("(").append(std::to_string(_idx)).append(")");
    }
    if (_hasDot) _name.push_back('.');
    _name.append(_ext);
}

Filename::MaybeNumberedFilename Filename::MaybeNumberedFilename::next() const {
    if (_idx == std::numeric_limits<std::int32_t>::max()) {
        throw RangeError("Filename number out of range: [" + _name + "]");
    }
    return MaybeNumberedFilename(_base, _idx + 1, _hasDot, _ext);
}

std::filesystem::path Filename::deconflict(const std::filesystem::path& path) {
    return deconflict(path, [](const std::filesystem::path& candidate) {
        std::error_code ec;
        return std::filesystem::exists(candidate, ec);
    });
}

std::filesystem::path Filename::deconflict(const std::filesystem::path& path,
                                           const std::function<bool(const std::filesystem::path&)>& exists) {
    if (!exists(path)) return path;
    std::filesystem::path folder = path.parent_path();
    MaybeNumberedFilename current(path.filename().string());
    while (true) {
        current = current.next();
        std::filesystem::path candidate = folder / current.name();
        if (!exists(candidate)) return candidate;
    }
}

}  // namespace util
