/*
 * Checks LocalDate's text form and its day count, the latter against std::chrono's calendar over
 * nearly the whole range of years that one supports.
 */
#include "util/LocalDate.hpp"

#include <gtest/gtest.h>

using util::LocalDate;
using namespace std::chrono;

TEST(LocalDate, PrintsTheIsoForm) {
    struct Case {
        LocalDate date;
        const char* text;
    };
    // Years have at least four digits, and those above 9999 take a plus sign. 40000 and 123456 lie
    // beyond std::chrono::year, which ends at 32767.
    const Case cases[] = {
        {{2024, 1, 5}, "2024-01-05"},    {{999, 7, 4}, "0999-07-04"},      {{0, 1, 1}, "0000-01-01"},
        {{-5, 12, 31}, "-0005-12-31"},   {{-12345, 3, 1}, "-12345-03-01"}, {{9999, 12, 31}, "9999-12-31"},
        {{10000, 1, 1}, "+10000-01-01"}, {{40000, 1, 1}, "+40000-01-01"},  {{123456, 6, 15}, "+123456-06-15"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.date.toString(), c.text);
}

// Within the standard calendar's years, the days agree with it.
TEST(LocalDate, CountsDaysAsTheStandardCalendarDoes) {
    // Steps of 97 days sample the range and land on changing days and months.
    for (sys_days day = sys_days(year::min() / 1 / 1); day < sys_days(year::max() / 12 / 31);
         day += days(97)) {
        const year_month_day date(day);
        ASSERT_EQ(LocalDate(date).daysSinceEpoch(), day.time_since_epoch().count())
            << LocalDate(date).toString();
    }
    EXPECT_EQ(LocalDate(1970, 1, 1).daysSinceEpoch(), 0);
    EXPECT_EQ(LocalDate(1969, 12, 31).daysSinceEpoch(), -1);
    EXPECT_EQ(LocalDate(2024y / 2 / 29), LocalDate(2024, 2, 29));
}
