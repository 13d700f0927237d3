#pragma once

#include <chrono>
#include <string>

namespace util {

// A date of the proleptic Gregorian calendar, without a zone. Its year may lie beyond
// std::chrono::year, which stops at 32767.
class LocalDate {
public:
    // A valid date: the month 1 to 12, the day within the month.
    constexpr LocalDate(long long year, unsigned month, unsigned day)
        : _year(year), _month(month), _day(day) {}
    // Implicit, so that a date of the standard calendar stands wherever a LocalDate does.
    LocalDate(const std::chrono::year_month_day& date);

    long long year() const { return _year; }
    unsigned month() const { return _month; }
    unsigned day() const { return _day; }

    // Days from 1970-01-01, negative before it.
    long long daysSinceEpoch() const;

    // The ISO form yyyy-MM-dd: the year has at least four digits, a "+" above 9999 and a "-"
    // below zero ("2024-01-05", "+40000-01-01").
    std::string toString() const;

    friend bool operator==(const LocalDate&, const LocalDate&) = default;

private:
    long long _year;
    unsigned _month;
    unsigned _day;
};

}  // namespace util
