/*
 * Turns a calendar date into the number of days since 1970-01-01 and into year-month-day text.
 */
#include "util/LocalDate.hpp"

#include <fmt/format.h>

namespace util {

LocalDate::LocalDate(const std::chrono::year_month_day& date)
    : LocalDate(static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day())) {}

long long LocalDate::daysSinceEpoch() const {
    // Counted in eras of 400 years from 0000-03-01, so that the leap day ends a year.
    const long long month = _month;
    // January and February count to the year before: 1970-01-01 becomes day 306 of 1969, and the
    // sum 584388 + 135080 - 719468 gives 0.
    const long long year = _year - (month <= 2 ? 1 : 0);
    // Rounds down for negative years too: -1 falls in era -1, not 0.
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const long long yearOfEra = year - era * 400;
    const long long dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + _day - 1;
    const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

std::string LocalDate::toString() const {
    // Year 12345 is written with a plus sign, as "+12345-01-02".
    if (_year > 9999) return fmt::format("+{}-{:02}-{:02}", _year, _month, _day);
    if (_year < 0) return fmt::format("-{:04}-{:02}-{:02}", -_year, _month, _day);
    return fmt::format("{:04}-{:02}-{:02}", _year, _month, _day);
}

}  // namespace util
