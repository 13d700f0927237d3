/*
 * Writes instants as dates and times in a time zone, and parses two textual forms. Each formatter
 * has the zone turn the instant into wall-clock fields and then fills a fixed pattern from the
 * English tables. The static formatters forward to one shared helper built from the environment.
 * The parsers drive a Scanner from left to right without backing up, check the ranges before the
 * fields are used, and accept a text only when it is read to its end.
 */
#include "scrollwick/helpers/DateTimeHelper.hpp"

#include "scrollwick/helpers/DateTimeParseError.hpp"

#include <fmt/format.h>

#include <array>
#include <cstdint>
#include <optional>

namespace scrollwick::helpers {

namespace {

constexpr std::array<const char*, 12> MONTHS = {"January",   "February", "March",    "April",
                                                "May",       "June",     "July",     "August",
                                                "September", "October",  "November", "December"};

// Starts with Sunday because LocalDateTime::weekday counts from 0 for Sunday.
constexpr std::array<const char*, 7> WEEKDAYS = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                 "Thursday", "Friday", "Saturday"};

// Stands before AM or PM in verboseDateTime only; verboseDayDateTime has a plain space there.
constexpr const char* NARROW_NO_BREAK_SPACE = "\u202F";

// Months count from 1 and the table from 0, so a month of 0 would index outside it.
const char* monthName(const LocalDateTime& local) { return MONTHS[local.month - 1]; }

// The verbose formats count years of the common era, as a calendar shows them.
long long yearOfEra(long long year) { return year > 0 ? year : 1 - year; }

// Hours 0 and 12 both show as 12, and 13 shows as 1.
unsigned clockHour(unsigned hour) { return hour % 12 == 0 ? 12 : hour % 12; }

const char* amPm(unsigned hour) { return hour < 12 ? "AM" : "PM"; }

std::string isoDateOf(const LocalDateTime& local) {
    return util::LocalDate(local.year, local.month, local.day).toString();
}

// The sign is split off first, as division would otherwise leave it on each part: -12600 gives
// -03:30. Seconds appear only when they are not zero: -17762 gives -04:56:02.
std::string isoOffset(long offset) {
    if (offset == 0) return "Z";
    char sign = offset < 0 ? '-' : '+';
    long magnitude = offset < 0 ? -offset : offset;
    long hours = magnitude / 3600;
    long minutes = magnitude / 60 % 60;
    long seconds = magnitude % 60;
    if (seconds != 0) return fmt::format("{}{:02}:{:02}:{:02}", sign, hours, minutes, seconds);
    return fmt::format("{}{:02}:{:02}", sign, hours, minutes);
}

// The Gregorian rule: 2000 and 2024 are leap years, 1900 is not. Comparing remainders with zero
// also works for year 0 and negative years.
bool isLeapYear(long long year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

unsigned daysInMonth(long long year, unsigned month) {
    static constexpr std::array<unsigned, 12> DAYS = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The index is not checked here, so callers must have made sure that the month is 1 to 12.
    return month == 2 && isLeapYear(year) ? 29 : DAYS[month - 1];
}

// The last year of a typed date; its days stay within the instants that the local zone
// converts.
constexpr long long MAX_TYPED_YEAR = 999'999'999;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a text from left to right: single characters and runs of ASCII digits.
class Scanner {
public:
    explicit Scanner(std::string_view text) : _text(text) {}

    bool atEnd() const { return _pos == _text.size(); }

    bool accept(char c) {
        if (_pos < _text.size() && _text[_pos] == c) {
            ++_pos;
            return true;
        }
        return false;
    }
    bool acceptEither(char a, char b) { return accept(a) || accept(b); }

    std::optional<char> peek() const {
        return _pos < _text.size() ? std::optional<char>(_text[_pos]) : std::nullopt;
    }

    // A run of min to max digits (max 0: no limit); none when fewer than min. Values stop
    // growing past 10^12, which is enough to refuse them.
    std::optional<long long> digits(std::size_t min, std::size_t max) {
        std::size_t start = _pos;
        long long value = 0;
        while (_pos < _text.size() && isDigit(_text[_pos]) && (max == 0 || _pos - start < max)) {
            // Digits past the cap are still consumed but no longer counted, which keeps value
            // below 10^13: forty nines are read to the end without overflow, and the caller's
            // range check then refuses them.
            if (value < 1'000'000'000'000LL) value = value * 10 + (_text[_pos] - '0');
            ++_pos;
        }
        // The digits read stay consumed on failure; no caller needs them back, as each then
        // refuses the whole text.
        if (_pos - start < min) return std::nullopt;
        return value;
    }

private:
    std::string_view _text;
    std::size_t _pos = 0;
};

[[noreturn]] void refuseDate(std::string_view text) {
    throw DateTimeParseError(fmt::format("Text \"{}\" is not a date of the form YYYY-MM-DD", text));
}

[[noreturn]] void refuseDateTime(std::string_view text) {
    throw DateTimeParseError(fmt::format("Text \"{}\" is not an ISO offset date-time", text));
}

// The year of an ISO date-time: four digits, or a sign with more for years beyond 9999;
// ten digits hold every year that an instant of the export can have.
std::optional<long long> isoYearOf(Scanner& in) {
    if (in.accept('+')) {
        auto year = in.digits(5, 10);
        // A plus sign is only for years that need it: +12024 passes, while +02024 is refused.
        if (!year || *year <= 9999) return std::nullopt;
        return year;
    }
    if (in.accept('-')) {
        auto year = in.digits(4, 10);
        if (!year) return std::nullopt;
        // The year is astronomical, with a year 0, so -0044 is -44, which yearOfEra shows as 45.
        return -*year;
    }
    return in.digits(4, 4);
}

}  // namespace

std::string DateTimeHelper::verboseDateTime(Instant instant) const {
    LocalDateTime local = _zone.localDateTime(instant);
    // The year is not padded here, unlike in the other verbose formats: the year 800 prints as
    // 800, not 0800.
    return fmt::format("{} {}, {}, {}:{:02}:{:02}{}{} {}", monthName(local), local.day, yearOfEra(local.year),
                       clockHour(local.hour), local.minute, local.second, NARROW_NO_BREAK_SPACE,
                       amPm(local.hour), local.zoneAbbreviation);
}

std::string DateTimeHelper::verboseDate(Instant instant) const {
    LocalDateTime local = _zone.localDateTime(instant);
    return fmt::format("{} {}, {:04}", monthName(local), local.day, yearOfEra(local.year));
}

std::string DateTimeHelper::verboseMonthAndYear(Instant instant) const {
    LocalDateTime local = _zone.localDateTime(instant);
    return fmt::format("{}, {:04}", monthName(local), yearOfEra(local.year));
}

std::string DateTimeHelper::verboseDayDateTime(Instant instant) const {
    LocalDateTime local = _zone.localDateTime(instant);
    return fmt::format("{}, {} {}, {:04} at {}:{:02} {}", WEEKDAYS[local.weekday], monthName(local),
                       local.day, yearOfEra(local.year), clockHour(local.hour), local.minute,
                       amPm(local.hour));
}

std::string DateTimeHelper::isoDateTime(Instant instant) const {
    return isoDateTime(_zone.localDateTime(instant), 0);
}

std::string DateTimeHelper::isoDateTime(PreciseInstant instant) const {
    // floor rounds toward the past, so the rest is 0 to 999999999 before 1970 too: a quarter
    // second before the epoch gives second -1 and 750000000 nanoseconds. A truncating cast would
    // leave a negative fraction.
    auto seconds = std::chrono::floor<std::chrono::seconds>(instant);
    long long nanos = (instant - seconds).count();
    return isoDateTime(_zone.localDateTime(seconds), nanos);
}

std::string DateTimeHelper::isoDateTime(const LocalDateTime& local, long long nanos) const {
    std::string fraction;
    if (nanos != 0) {
        // Padding to nine digits comes before the cut of the zeros: 50000000 becomes .050000000
        // and then .05. As nanos is not zero, the loop stops at a digit before it reaches the
        // point.
        fraction = fmt::format(".{:09}", nanos);
        while (fraction.back() == '0') fraction.pop_back();
    }
    return fmt::format("{}T{:02}:{:02}:{:02}{}{}", isoDateOf(local), local.hour, local.minute, local.second,
                       fraction, isoOffset(local.utcOffsetSeconds));
}

std::string DateTimeHelper::isoDate(Instant instant) const { return isoDateOf(_zone.localDateTime(instant)); }

const DateTimeHelper& DateTimeHelper::local() {
    // The static is built on the first call, so a TZ set in the environment later does not change
    // the zone used here.
    static const DateTimeHelper helper(LocalZone::fromEnvironment());
    return helper;
}

std::string DateTimeHelper::toVerboseLocalDateTime(Instant instant) {
    return local().verboseDateTime(instant);
}

std::string DateTimeHelper::toVerboseLocalDate(Instant instant) { return local().verboseDate(instant); }

std::string DateTimeHelper::toVerboseLocalMonthAndYear(Instant instant) {
    return local().verboseMonthAndYear(instant);
}

std::string DateTimeHelper::toVerboseLocalDayDateTime(Instant instant) {
    return local().verboseDayDateTime(instant);
}

std::string DateTimeHelper::toIsoLocalDateTime(Instant instant) { return local().isoDateTime(instant); }

std::string DateTimeHelper::toIsoLocalDateTime(PreciseInstant instant) {
    return local().isoDateTime(instant);
}

std::string DateTimeHelper::toIsoLocalDate(Instant instant) { return local().isoDate(instant); }

util::LocalDate DateTimeHelper::parseLocalDate(std::string_view text) {
    local();  // the zone is read at the first use of any operation, this one included
    Scanner in(text);

    long long year = 0;
    if (in.accept('+')) {
        // The number of digits has no upper limit; the value decides, so +0012345 is the year
        // 12345.
        auto digits = in.digits(5, 0);
        if (!digits || *digits <= 9999 || *digits > MAX_TYPED_YEAR) refuseDate(text);
        year = *digits;
    } else {
        auto digits = in.digits(4, 4);
        // Exactly four digits, so the earliest year is 0001 and 0000 is refused.
        if (!digits || *digits < 1) refuseDate(text);
        year = *digits;
    }

    auto separator = in.peek();
    if (!separator || (*separator != '-' && *separator != '/')) refuseDate(text);
    // The separator found here must also follow the month: 2024/3/5 passes, 2024/3-5 does not.
    in.accept(*separator);
    auto month = in.digits(1, 0);
    if (!month || !in.accept(*separator)) refuseDate(text);
    auto day = in.digits(1, 0);
    if (!day || !in.atEnd()) refuseDate(text);
    // Must come before the casts to unsigned, which could cut a huge number down to a valid one,
    // and before daysInMonth uses the month as an index.
    if (*month < 1 || *month > 12 || *day < 1 || *day > 31) refuseDate(text);

    unsigned lastDay = daysInMonth(year, static_cast<unsigned>(*month));
    // A day up to 31 that the month lacks moves back to its last day: 2023-02-31 gives 2023-02-28,
    // whereas day 32 was refused above.
    unsigned dayOfMonth = static_cast<unsigned>(*day) > lastDay ? lastDay : static_cast<unsigned>(*day);
    return util::LocalDate(year, static_cast<unsigned>(*month), dayOfMonth);
}

Instant DateTimeHelper::parseIsoOffsetDateTime(std::string_view text) {
    Scanner in(text);

    auto year = isoYearOf(in);
    if (!year || !in.accept('-')) refuseDateTime(text);
    auto month = in.digits(2, 2);
    if (!month || !in.accept('-')) refuseDateTime(text);
    auto day = in.digits(2, 2);
    if (!day || !in.acceptEither('T', 't')) refuseDateTime(text);
    // The month is tested first, so daysInMonth sees only 1 to 12. Unlike parseLocalDate, this
    // refuses 2023-02-29 instead of moving it.
    if (*month < 1 || *month > 12 || *day < 1 || *day > daysInMonth(*year, static_cast<unsigned>(*month))) {
        refuseDateTime(text);
    }

    auto hour = in.digits(2, 2);
    if (!hour || !in.accept(':')) refuseDateTime(text);
    auto minute = in.digits(2, 2);
    if (!minute) refuseDateTime(text);
    // Seconds may be left out, so 14:03Z means 14:03:00; a fraction is read only after seconds.
    long long second = 0;
    if (in.accept(':')) {
        auto digits = in.digits(2, 2);
        if (!digits) refuseDateTime(text);
        second = *digits;
        if (in.accept('.')) {
            // At most nine digits are taken; a tenth stays unread and fails as the start of an
            // offset.
            in.digits(0, 9);  // the fraction does not change the whole second
        }
    }
    // Neither 24:00 nor a leap second written as 60 is accepted.
    if (*hour > 23 || *minute > 59 || second > 59) refuseDateTime(text);

    long long offset = 0;
    if (!in.acceptEither('Z', 'z')) {
        auto sign = in.peek();
        if (!sign || (*sign != '+' && *sign != '-')) refuseDateTime(text);
        in.accept(*sign);
        auto hours = in.digits(2, 2);
        if (!hours) refuseDateTime(text);
        long long minutes = 0;
        long long seconds = 0;
        if (in.accept(':')) {
            auto digits = in.digits(2, 2);
            if (!digits) refuseDateTime(text);
            minutes = *digits;
            if (in.accept(':')) {
                digits = in.digits(2, 2);
                if (!digits) refuseDateTime(text);
                seconds = *digits;
            }
        }
        // Offsets reach 18:00 either way, so +18:00 passes and +18:00:01 does not. Minutes and
        // seconds are optional: +05 equals +05:00.
        if (*hours > 18 || minutes > 59 || seconds > 59 || (*hours == 18 && (minutes != 0 || seconds != 0))) {
            refuseDateTime(text);
        }
        offset = *hours * 3600 + minutes * 60 + seconds;
        // The sign applies to the whole sum, so that -03:30 is -12600 and not -3 hours plus 30
        // minutes.
        if (*sign == '-') offset = -offset;
    }
    if (!in.atEnd()) refuseDateTime(text);

    long long days =
        util::LocalDate(*year, static_cast<unsigned>(*month), static_cast<unsigned>(*day)).daysSinceEpoch();
    // Local time is UTC plus the offset, so the offset is subtracted: 1970-01-01T00:00:00-04:00
    // gives 0 + 14400, which is 04:00 UTC. Years of ten digits at most keep the sum well inside 64
    // bits.
    long long epochSeconds = days * 86400 + *hour * 3600 + *minute * 60 + second - offset;
    return Instant(std::chrono::seconds(epochSeconds));
}

}  // namespace scrollwick::helpers
