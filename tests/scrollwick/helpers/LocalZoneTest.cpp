/*
 * Checks LocalZone, which converts between instants and local dates for a named zone or for the
 * one that the process's environment gives. The first two tests use named zones and touch no
 * global state. The last two change TZ, capture a zone with fromEnvironment, change TZ again and
 * check that the captured zone has not followed. Both put the old setting back at the end, since
 * TZ is shared by the whole process.
 */
#include "scrollwick/helpers/LocalZone.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using scrollwick::helpers::Instant;
using scrollwick::helpers::LocalZone;
using namespace std::chrono;

namespace {

Instant utc(int y, unsigned m, unsigned d, int hh = 0, int mm = 0) {
    return sys_days(year(y) / month(m) / day(d)) + hours(hh) + minutes(mm);
}

}  // namespace

TEST(LocalZoneTest, StartOfDayIsTheFirstInstantOfTheLocalDate) {
    struct Case {
        const char* zone;
        year_month_day date;
        Instant expected;
    };
    // The offset in force at midnight counts, not the one later that day: March 10 in New York
    // starts at UTC-5, hence 05:00 UTC, and November 3 at UTC-4. Santiago's skipped midnight gives
    // 04:00 UTC, which is 01:00 at the new UTC-3. Havana's repeated one occurs at 04:00 and 05:00
    // UTC.
    const std::vector<Case> cases = {
        {"UTC", 2024y / 3 / 15, utc(2024, 3, 15)},
        {"America/New_York", 2024y / 3 / 15, utc(2024, 3, 15, 4)},
        {"America/New_York", 2024y / 1 / 1, utc(2024, 1, 1, 5)},
        // The clock change later that day does not move its midnight.
        {"America/New_York", 2024y / 3 / 10, utc(2024, 3, 10, 5)},
        {"America/New_York", 2024y / 11 / 3, utc(2024, 11, 3, 4)},
        {"Europe/Berlin", 2025y / 1 / 1, utc(2024, 12, 31, 23)},
        {"Europe/Berlin", 2024y / 7 / 1, utc(2024, 6, 30, 22)},
        // Midnight skipped: the day starts at 01:00, the first valid local time.
        {"America/Santiago", 2023y / 9 / 3, utc(2023, 9, 3, 4)},
        {"America/Havana", 2023y / 3 / 12, utc(2023, 3, 12, 5)},
        // Midnight repeated: the earlier of the two.
        {"America/Havana", 2023y / 11 / 5, utc(2023, 11, 5, 4)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(static_cast<int>(c.date.year())) + "-" +
                     std::to_string(static_cast<unsigned>(c.date.month())) + "-" +
                     std::to_string(static_cast<unsigned>(c.date.day())));
        LocalZone zone = LocalZone::named(c.zone);
        EXPECT_EQ(zone.startOfDay(c.date), c.expected);
        EXPECT_EQ(zone.localDate(c.expected), c.date);
        // One second earlier must belong to the previous date, which proves that no earlier
        // instant was missed. The subtraction on sys_days carries over months and years, so
        // January 1, 2025 gives December 31, 2024.
        EXPECT_EQ(zone.localDate(c.expected - seconds(1)), year_month_day(sys_days(c.date) - days(1)));
    }
}

TEST(LocalZoneTest, LocalDateTimeGivesFieldsOffsetAndShortName) {
    auto local = LocalZone::named("America/New_York").localDateTime(utc(2024, 9, 29, 17, 8));
    EXPECT_EQ(local.year, 2024);
    EXPECT_EQ(local.month, 9u);
    EXPECT_EQ(local.day, 29u);
    EXPECT_EQ(local.hour, 13u);
    EXPECT_EQ(local.minute, 8u);
    // Weekdays count from Sunday as 0.
    EXPECT_EQ(local.weekday, 0u);
    EXPECT_EQ(local.utcOffsetSeconds, -4 * 3600);
    EXPECT_EQ(local.zoneAbbreviation, "EDT");
}

TEST(LocalZoneTest, ZoneTakenFromTheEnvironmentIgnoresLaterChanges) {
    const char* before = std::getenv("TZ");
    // Copied because a later setenv may invalidate the pointer from getenv; before itself is
    // afterwards only tested for null.
    std::string saved = before != nullptr ? before : "";

    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    LocalZone berlin = LocalZone::fromEnvironment();
    ::setenv("TZ", "America/New_York", 1);
    ::tzset();

    EXPECT_EQ(berlin.localDateTime(utc(2024, 1, 5, 9)).zoneAbbreviation, "CET");
    // Working in another zone leaves the environment and the library as they were.
    EXPECT_STREQ(std::getenv("TZ"), "America/New_York");
    // Asks the C library directly: its own zone must still be New York, five hours behind UTC in
    // January.
    std::time_t t = static_cast<std::time_t>(utc(2024, 1, 5, 9).time_since_epoch().count());
    std::tm tm{};
    ::localtime_r(&t, &tm);
    EXPECT_EQ(tm.tm_gmtoff, -5 * 3600);

    // The checks above are EXPECTs, so a failure still reaches this restore; an ASSERT would
    // return early and leave the changed zone to later tests.
    if (before != nullptr) {
        ::setenv("TZ", saved.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
}

TEST(LocalZoneTest, UnsetTzMeansTheSystemSetting) {
    const char* before = std::getenv("TZ");
    std::string saved = before != nullptr ? before : "";
    ::unsetenv("TZ");
    ::tzset();
    std::time_t t = static_cast<std::time_t>(utc(2024, 7, 1).time_since_epoch().count());
    std::tm tm{};
    ::localtime_r(&t, &tm);
    // Measured rather than written as a constant, because the machine's own zone is not known
    // here.
    long systemOffset = tm.tm_gmtoff;

    LocalZone system = LocalZone::fromEnvironment();
    ::setenv("TZ", "Asia/Tokyo", 1);
    ::tzset();
    EXPECT_EQ(system.localDateTime(utc(2024, 7, 1)).utcOffsetSeconds, systemOffset);
    // An empty tzValue records that TZ was unset, which is different from holding the name of a
    // zone.
    EXPECT_FALSE(system.tzValue().has_value());

    if (before != nullptr) {
        ::setenv("TZ", saved.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
}
