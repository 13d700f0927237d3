#pragma once

#include "openai/chatgpt/types/Timestamped.hpp"
#include "scrollwick/helpers/LocalDateTime.hpp"
#include "util/LocalDate.hpp"

#include <chrono>
#include <optional>
#include <string>

namespace scrollwick::helpers {

using openai::chatgpt::types::Instant;

// A time zone whose rules come from the C library's zone database. A zone is named the way
// the TZ variable names it; the zone taken from the environment keeps the value that TZ had
// when it was taken (or its absence, meaning the system setting), so later changes of TZ do
// not affect it.
//
// Conversions in a zone other than the one TZ names at the time of the call switch TZ for
// the duration of the call; that is only safe while no other thread reads the environment,
// which holds for this program (it has one thread) and for the tests that build such zones.
class LocalZone {
public:
    // The zone that the environment sets now: TZ when it is set, else the system setting.
    static LocalZone fromEnvironment();
    // A zone as TZ would name it, for example "Europe/Berlin" or "UTC".
    static LocalZone named(std::string tz);

    // Throws util::RangeError for an instant whose year the C library cannot represent.
    LocalDateTime localDateTime(Instant instant) const;
    // Throws util::RangeError when the local year lies outside std::chrono::year.
    std::chrono::year_month_day localDate(Instant instant) const;
    // The first instant of a local day: its midnight (the earlier one when a clock change
    // repeats midnight), or the first valid local time of that day when a clock change
    // skips midnight.
    Instant startOfDay(const util::LocalDate& date) const;

    // The TZ value of the zone; none for the system setting.
    const std::optional<std::string>& tzValue() const { return _tz; }

private:
    explicit LocalZone(std::optional<std::string> tz) : _tz(std::move(tz)) {}

    std::optional<std::string> _tz;
};

}  // namespace scrollwick::helpers
