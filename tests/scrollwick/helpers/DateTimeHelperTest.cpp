/*
 * Checks DateTimeHelper in both directions: instants written as text in a chosen zone, and text
 * parsed into dates and instants. The formatting tests build a helper for a named zone, so their
 * results do not depend on the machine's own setting. The parsing tests call static methods and
 * pair a table of accepted texts with one of refused texts, which together fix the grammar. A last
 * test joins the two directions by parsing what isoDateTime wrote. Years outside the usual four
 * digits and outside std::chrono::year are covered as well.
 */
#include "scrollwick/helpers/DateTimeHelper.hpp"
#include "scrollwick/helpers/DateTimeParseError.hpp"
#include "util/LocalDate.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using scrollwick::helpers::DateTimeHelper;
using scrollwick::helpers::DateTimeParseError;
using scrollwick::helpers::Instant;
using scrollwick::helpers::LocalZone;
using scrollwick::helpers::PreciseInstant;
using namespace std::chrono;

namespace {

// Reads the fields as UTC, so expected values are built without the zone code under test.
Instant utc(int y, unsigned m, unsigned d, int hh = 0, int mm = 0, int ss = 0) {
    return sys_days(year(y) / month(m) / day(d)) + hours(hh) + minutes(mm) + seconds(ss);
}

DateTimeHelper in(const char* zone) { return DateTimeHelper(LocalZone::named(zone)); }

// One instant in one zone with its expected text in six formats.
struct FormatCase {
    const char* zone;
    Instant instant;
    const char* verboseDateTime;
    const char* verboseDate;
    const char* monthAndYear;
    const char* dayDateTime;
    const char* isoDateTime;
    const char* isoDate;
};

}  // namespace

TEST(DateTimeHelperTest, FormatsInEachZone) {
    // The two instants fall on either side of the clock change, so a zone with summer time must
    // show two offsets and two short names: 17:08:59 UTC is 13:08:59 EDT, while 09:03:07 UTC is
    // 04:03:07 EST.
    const Instant autumn = utc(2024, 9, 29, 17, 8, 59);
    const Instant winter = utc(2024, 1, 5, 9, 3, 7);
    const std::vector<FormatCase> cases = {
        {"America/New_York", autumn, "September 29, 2024, 1:08:59\u202FPM EDT", "September 29, 2024",
         "September, 2024", "Sunday, September 29, 2024 at 1:08 PM", "2024-09-29T13:08:59-04:00",
         "2024-09-29"},
        {"America/New_York", winter, "January 5, 2024, 4:03:07\u202FAM EST", "January 5, 2024",
         "January, 2024", "Friday, January 5, 2024 at 4:03 AM", "2024-01-05T04:03:07-05:00", "2024-01-05"},
        {"Europe/Berlin", autumn, "September 29, 2024, 7:08:59\u202FPM CEST", "September 29, 2024",
         "September, 2024", "Sunday, September 29, 2024 at 7:08 PM", "2024-09-29T19:08:59+02:00",
         "2024-09-29"},
        {"Europe/Berlin", winter, "January 5, 2024, 10:03:07\u202FAM CET", "January 5, 2024", "January, 2024",
         "Friday, January 5, 2024 at 10:03 AM", "2024-01-05T10:03:07+01:00", "2024-01-05"},
        {"UTC", autumn, "September 29, 2024, 5:08:59\u202FPM UTC", "September 29, 2024", "September, 2024",
         "Sunday, September 29, 2024 at 5:08 PM", "2024-09-29T17:08:59Z", "2024-09-29"},
        // A zone whose offset is zero in winter writes Z, and its own short names.
        {"Europe/London", winter, "January 5, 2024, 9:03:07\u202FAM GMT", "January 5, 2024", "January, 2024",
         "Friday, January 5, 2024 at 9:03 AM", "2024-01-05T09:03:07Z", "2024-01-05"},
        {"Europe/London", autumn, "September 29, 2024, 6:08:59\u202FPM BST", "September 29, 2024",
         "September, 2024", "Sunday, September 29, 2024 at 6:08 PM", "2024-09-29T18:08:59+01:00",
         "2024-09-29"},
        // Half-hour offsets.
        {"Asia/Kolkata", autumn, "September 29, 2024, 10:38:59\u202FPM IST", "September 29, 2024",
         "September, 2024", "Sunday, September 29, 2024 at 10:38 PM", "2024-09-29T22:38:59+05:30",
         "2024-09-29"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.isoDateTime);
        DateTimeHelper helper = in(c.zone);
        EXPECT_EQ(helper.verboseDateTime(c.instant), c.verboseDateTime);
        EXPECT_EQ(helper.verboseDate(c.instant), c.verboseDate);
        EXPECT_EQ(helper.verboseMonthAndYear(c.instant), c.monthAndYear);
        EXPECT_EQ(helper.verboseDayDateTime(c.instant), c.dayDateTime);
        EXPECT_EQ(helper.isoDateTime(c.instant), c.isoDateTime);
        EXPECT_EQ(helper.isoDate(c.instant), c.isoDate);
    }
}

// The date must be taken after the shift to local time. 23:30 UTC on December 31 is already 00:30
// on January 1 in Berlin but still 18:30 on December 31 in New York, so day, month and year may
// all differ from the UTC ones.
TEST(DateTimeHelperTest, YearEndFallsInTheZonesOwnYear) {
    const Instant lateUtc = utc(2024, 12, 31, 23, 30);
    DateTimeHelper berlin = in("Europe/Berlin");
    EXPECT_EQ(berlin.isoDate(lateUtc), "2025-01-01");
    EXPECT_EQ(berlin.verboseDate(lateUtc), "January 1, 2025");
    EXPECT_EQ(berlin.verboseMonthAndYear(lateUtc), "January, 2025");
    EXPECT_EQ(berlin.isoDateTime(lateUtc), "2025-01-01T00:30:00+01:00");

    DateTimeHelper newYork = in("America/New_York");
    EXPECT_EQ(newYork.isoDate(lateUtc), "2024-12-31");
    EXPECT_EQ(newYork.verboseMonthAndYear(lateUtc), "December, 2024");
    // Behind UTC: its new year starts five hours after UTC's.
    const Instant earlyUtc = utc(2025, 1, 1, 3, 0);
    EXPECT_EQ(newYork.verboseDate(earlyUtc), "December 31, 2024");
    EXPECT_EQ(in("UTC").verboseDate(earlyUtc), "January 1, 2025");
}

// Hours 0 and 12 are both written as 12, and only the AM or PM tells them apart; a plain hour
// modulo 12 would print 0. Hour 23 becomes 11 PM.
TEST(DateTimeHelperTest, TwelveHourClockAroundMidnightAndNoon) {
    DateTimeHelper helper = in("UTC");
    EXPECT_EQ(helper.verboseDayDateTime(utc(2024, 3, 16, 0, 0)), "Saturday, March 16, 2024 at 12:00 AM");
    EXPECT_EQ(helper.verboseDayDateTime(utc(2024, 3, 16, 12, 0)), "Saturday, March 16, 2024 at 12:00 PM");
    EXPECT_EQ(helper.verboseDayDateTime(utc(2024, 3, 16, 23, 59)), "Saturday, March 16, 2024 at 11:59 PM");
    EXPECT_EQ(helper.verboseDateTime(utc(2024, 3, 16, 0, 0, 5)), "March 16, 2024, 12:00:05\u202FAM UTC");
    EXPECT_EQ(helper.verboseDateTime(utc(2024, 3, 16, 12, 30, 0)), "March 16, 2024, 12:30:00\u202FPM UTC");
}

// Trailing zeros are dropped and leading ones kept: 500 ms gives .5, while 1 ns needs all nine
// digits. A zero fraction leaves out the point too.
TEST(DateTimeHelperTest, IsoDateTimeWritesOnlyTheFractionItNeeds) {
    DateTimeHelper newYork = in("America/New_York");
    const PreciseInstant base{utc(2024, 9, 29, 17, 8, 59)};
    EXPECT_EQ(newYork.isoDateTime(base), "2024-09-29T13:08:59-04:00");
    EXPECT_EQ(newYork.isoDateTime(base + milliseconds(500)), "2024-09-29T13:08:59.5-04:00");
    EXPECT_EQ(newYork.isoDateTime(base + milliseconds(125)), "2024-09-29T13:08:59.125-04:00");
    EXPECT_EQ(newYork.isoDateTime(base + microseconds(345678)), "2024-09-29T13:08:59.345678-04:00");
    EXPECT_EQ(newYork.isoDateTime(base + nanoseconds(1)), "2024-09-29T13:08:59.000000001-04:00");
    // Before the epoch the fraction still counts forward from the whole second.
    EXPECT_EQ(in("UTC").isoDateTime(PreciseInstant{} - milliseconds(500)), "1969-12-31T23:59:59.5Z");
}

// The ISO forms put a plus sign before a year of more than four digits, the form that the parsers
// accept, while the verbose form has no sign. Shorter years are padded to four digits in both.
TEST(DateTimeHelperTest, YearsBeyondFourDigits) {
    DateTimeHelper helper = in("UTC");
    const Instant far = Instant(seconds(253402300800LL));  // 10000-01-01T00:00:00Z
    EXPECT_EQ(helper.isoDateTime(far), "+10000-01-01T00:00:00Z");
    EXPECT_EQ(helper.isoDate(far), "+10000-01-01");
    EXPECT_EQ(helper.verboseDate(far), "January 1, 10000");
    EXPECT_EQ(helper.verboseDate(utc(999, 7, 4)), "July 4, 0999");
    EXPECT_EQ(helper.isoDate(utc(999, 7, 4)), "0999-07-04");
}

TEST(DateTimeHelperTest, ParseLocalDateAccepts) {
    struct Case {
        const char* text;
        year_month_day expected;
    };
    // Either separator works, and month and day may have extra leading zeros. The move to the
    // month's end follows the leap year rule: 2024 keeps February 29, while 2100, divisible by 100
    // but not by 400, ends on the 28th.
    const std::vector<Case> cases = {
        {"2024-1-5", 2024y / 1 / 5},
        {"2024-01-05", 2024y / 1 / 5},
        {"2024/1/5", 2024y / 1 / 5},
        {"2024/01/05", 2024y / 1 / 5},
        {"2024-001-0005", 2024y / 1 / 5},
        {"0001-01-01", 1y / 1 / 1},
        {"9999-12-31", 9999y / 12 / 31},
        {"+10000-1-1", year(10000) / 1 / 1},
        // A day past its month's end moves back to the month's last day.
        {"2024-02-30", 2024y / 2 / 29},
        {"2023-02-29", 2023y / 2 / 28},
        {"2024-04-31", 2024y / 4 / 30},
        {"2100-02-31", 2100y / 2 / 28},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DateTimeHelper::parseLocalDate(c.text), c.expected);
    }
}

TEST(DateTimeHelperTest, ParseLocalDateRefuses) {
    // The year needs exactly four digits without a sign, or more than four with a plus, so both
    // 02024 and +2024 fail. Separators may not be mixed, and nothing may surround the date, not
    // even a newline. Only days up to 31 are moved back to a month's end; day 32 is refused.
    const std::vector<std::string> refused = {
        "",           "2024-01-05 ", " 2024-01-05", "24-01-05",     "02024-01-05",
        "2024-1-5x",  "2024-13-01",  "2024-00-10",  "2024-12-32",   "2024-12-00",
        "20240105",   "2024-01/05",  "2024/01-05",  "2024.01.05",   "2024-01",
        "2024--05",   "2024-01-",    "0000-01-01",  "+9999-01-01",  "+2024-01-05",
        "2024-+1-05", "2024-0x1-05", "2024-01-05-", "2024-01-05\n",
    };
    for (const auto& text : refused) {
        SCOPED_TRACE(text);
        EXPECT_THROW(DateTimeHelper::parseLocalDate(text), DateTimeParseError);
    }
}

// Years past the end of std::chrono::year: parsed, printed in the ISO form, and compared
// with instants through the first instant of the day.
TEST(DateTimeHelperTest, ParseLocalDateTakesYearsBeyondTheStandardCalendar) {
    struct Case {
        const char* text;
        util::LocalDate date;
        const char* printed;
        long long utcMidnight;  // seconds since the epoch
        // Seconds by which New York's midnight comes after UTC's: positive although the zone lies
        // west, and one hour less in June because of summer time.
        long long newYorkOffset;
    };
    // The first two rows lie 86400 seconds apart, so the step past year 32767, the largest that
    // std::chrono::year holds, leaves no gap. Year 40000 is divisible by 400 and so has a February
    // 29.
    const std::vector<Case> cases = {
        {"+32767-12-31", {32767, 12, 31}, "+32767-12-31", 971890876800LL, 5 * 3600},
        {"+32768-1-1", {32768, 1, 1}, "+32768-01-01", 971890963200LL, 5 * 3600},
        {"+40000-01-01", {40000, 1, 1}, "+40000-01-01", 1200110860800LL, 5 * 3600},
        {"+40000/02/30", {40000, 2, 29}, "+40000-02-29", 1200115958400LL, 5 * 3600},
        {"+123456-06-15", {123456, 6, 15}, "+123456-06-15", 3833742182400LL, 4 * 3600},
        {"+999999999-12-31", {999999999, 12, 31}, "+999999999-12-31", 31556889832694400LL, 5 * 3600},
    };
    const LocalZone newYork = LocalZone::named("America/New_York");
    const Instant created2024 = utc(2024, 9, 29, 17, 8, 59);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const util::LocalDate date = DateTimeHelper::parseLocalDate(c.text);
        EXPECT_EQ(date, c.date);
        EXPECT_EQ(date.toString(), c.printed);
        EXPECT_EQ(LocalZone::named("UTC").startOfDay(date), Instant(seconds(c.utcMidnight)));
        const Instant start = newYork.startOfDay(date);
        EXPECT_EQ(start, Instant(seconds(c.utcMidnight + c.newYorkOffset)));
        // Guards against a year that wraps: 40000 forced into 16 bits would become -25536 and sort
        // before 2024.
        EXPECT_LT(created2024, start);
    }
    // Beyond the years that the local zone can convert.
    EXPECT_THROW(DateTimeHelper::parseLocalDate("+1000000000-01-01"), DateTimeParseError);
}

TEST(DateTimeHelperTest, ParseIsoOffsetDateTimeAccepts) {
    struct Case {
        const char* text;
        Instant expected;
    };
    const Instant t = utc(2024, 3, 15, 18, 3, 5);
    // The offset is subtracted to reach UTC: 23:33:20 at +05:30:15 is 18:03:05. Seconds may be
    // left out, the offset may be hours alone or reach 18 hours, and T and Z may be lower case.
    // Fractions are dropped toward the past, so half a second before the epoch gives -1 and not 0.
    const std::vector<Case> cases = {
        {"2024-03-15T14:03:05-04:00", t},
        {"2024-03-15T18:03:05Z", t},
        {"2024-03-15t18:03:05z", t},
        {"2024-03-15T20:03:05+02", t},
        {"2024-03-15T23:33:05+05:30", t},
        {"2024-03-15T23:33:20+05:30:15", t},
        {"2024-03-15T18:03:05.999999999Z", t},
        {"2024-03-15T18:03:05.5-00:00", t},
        {"2024-03-15T18:03Z", utc(2024, 3, 15, 18, 3)},
        {"2024-03-16T08:03:05+14:00", t},
        {"2024-03-15T00:03:05-18:00", t},
        {"2024-02-29T00:00:00Z", utc(2024, 2, 29)},
        {"1969-12-31T23:59:59.5Z", Instant(seconds(-1))},
        {"+10000-01-01T00:00:00Z", Instant(seconds(253402300800LL))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(DateTimeHelper::parseIsoOffsetDateTime(c.text), c.expected);
    }
}

TEST(DateTimeHelperTest, ParseIsoOffsetDateTimeRefuses) {
    // Stricter than parseLocalDate: month, day and hour need two digits, and a day past the
    // month's end is an error instead of being moved back. Hour 24, second 60, a tenth fraction
    // digit, an offset without its colon and one beyond 18:00 are refused too.
    const std::vector<std::string> refused = {
        "",
        "2024-03-15 14:03:05",
        "2024-03-15T14:03:05",
        " 2024-03-15T14:03:05Z",
        "2024-03-15T14:03:05Z ",
        "2024-03-15",
        "2023-02-29T00:00:00Z",
        "2024-04-31T00:00:00Z",
        "2024-13-01T00:00:00Z",
        "2024-00-01T00:00:00Z",
        "2024-3-15T14:03:05Z",
        "2024-03-15T4:03:05Z",
        "2024-03-15T24:00:00Z",
        "2024-03-15T23:60:00Z",
        "2024-03-15T23:59:60Z",
        "2024-03-15T14:03:05.1234567890Z",
        "2024-03-15T14:03:05+0200",
        "2024-03-15T14:03:05+2:00",
        "2024-03-15T14:03:05+19:00",
        "2024-03-15T14:03:05+18:30",
        "2024-03-15T14:03:05+02:60",
        "2024-03-15T14:03:05UTC",
        "10000-01-01T00:00:00Z",
        "+2024-03-15T14:03:05Z",
        "!!timestamp 2024-03-15T14:03:05Z",
    };
    for (const auto& text : refused) {
        SCOPED_TRACE(text);
        EXPECT_THROW(DateTimeHelper::parseIsoOffsetDateTime(text), DateTimeParseError);
    }
}

TEST(DateTimeHelperTest, IsoDateTimeReadsBackAsTheSameInstant) {
    // The first four surround New York's clock changes. 06:59:59 and 07:00:00 UTC in March become
    // 01:59:59-05:00 and 03:00:00-04:00. In November 05:30 and 06:30 UTC are both 01:30 local
    // time, so only the written offset, -04:00 or -05:00, tells them apart when read back.
    const std::vector<Instant> instants = {
        utc(2024, 3, 10, 6, 59, 59), utc(2024, 3, 10, 7, 0, 0), utc(2024, 11, 3, 5, 30, 0),
        utc(2024, 11, 3, 6, 30, 0), utc(1970, 1, 1), utc(2024, 12, 31, 23, 30),
        // The first and last instants an export can hold: years -1000000000 and 1000000000.
        Instant(seconds(-31557014167219200LL)), Instant(seconds(31556889864403199LL))};
    // At the two extreme instants the zone's offset can push the local year one further out, for
    // example to 1000000001 in Berlin, so writing and parsing must both reach past the instants'
    // own UTC years.
    for (const char* zone : {"America/New_York", "Europe/Berlin", "UTC", "Asia/Kolkata"}) {
        DateTimeHelper helper = in(zone);
        for (Instant instant : instants) {
            std::string text = helper.isoDateTime(instant);
            SCOPED_TRACE(std::string(zone) + " " + text);
            EXPECT_EQ(DateTimeHelper::parseIsoOffsetDateTime(text), instant);
        }
    }
}
