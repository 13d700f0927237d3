#pragma once

#include "scrollwick/helpers/LocalZone.hpp"
#include "util/LocalDate.hpp"

#include <chrono>
#include <string>
#include <string_view>

namespace scrollwick::helpers {

// An instant with the fraction of a second that the system clock gives.
using PreciseInstant = std::chrono::sys_time<std::chrono::nanoseconds>;

// The dates and times that people read, in fixed en-US conventions whatever the locale.
// The static operations work in the process's local time zone, read once at the first use
// of any of them; an instance formats in a zone of its own.
class DateTimeHelper {
public:
    explicit DateTimeHelper(LocalZone zone) : _zone(std::move(zone)) {}

    // "September 29, 2024, 1:08:59\u202FPM EDT"
    std::string verboseDateTime(Instant instant) const;
    // "September 29, 2024"
    std::string verboseDate(Instant instant) const;
    // "September, 2024"
    std::string verboseMonthAndYear(Instant instant) const;
    // "Sunday, September 29, 2024 at 1:08 PM"
    std::string verboseDayDateTime(Instant instant) const;
    // "2024-09-29T13:08:59-04:00", "Z" for a zero offset, a fraction only when there is one.
    std::string isoDateTime(Instant instant) const;
    std::string isoDateTime(PreciseInstant instant) const;
    // "2024-09-29", the instant's local date.
    std::string isoDate(Instant instant) const;

    const LocalZone& zone() const { return _zone; }

    // The helper of the local time zone, built at the first use.
    static const DateTimeHelper& local();

    static std::string toVerboseLocalDateTime(Instant instant);
    static std::string toVerboseLocalDate(Instant instant);
    static std::string toVerboseLocalMonthAndYear(Instant instant);
    static std::string toVerboseLocalDayDateTime(Instant instant);
    static std::string toIsoLocalDateTime(Instant instant);
    static std::string toIsoLocalDateTime(PreciseInstant instant);
    static std::string toIsoLocalDate(Instant instant);

    // A date typed by the user: year-month-day or year/month/day, nothing else; a year above
    // 9999 is written with "+". Throws DateTimeParseError for any other text.
    static util::LocalDate parseLocalDate(std::string_view text);

    // An ISO 8601 offset date-time such as "2024-03-15T14:03:05-04:00" or "...Z", with an
    // optional fraction of a second, which is dropped (the result is the whole second that
    // holds the instant). Throws DateTimeParseError for any other text.
    static Instant parseIsoOffsetDateTime(std::string_view text);

private:
    std::string isoDateTime(const LocalDateTime& local, long long nanos) const;

    LocalZone _zone;
};

}  // namespace scrollwick::helpers
