// The static formats read the process's zone once; this program's zone is set here, before
// any test runs, as a user's environment would set it.
#include "scrollwick/helpers/DateTimeHelper.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

using scrollwick::helpers::DateTimeHelper;
using scrollwick::helpers::Instant;
using scrollwick::helpers::PreciseInstant;
using namespace std::chrono;

namespace {

// googletest runs SetUp after main has started the run and before the first test, which is early
// enough as long as no static initializer asks for the local zone.
class NewYorkEnvironment : public testing::Environment {
public:
    void SetUp() override {
        ::setenv("TZ", "America/New_York", 1);
        ::tzset();
    }
};

// Registration happens as a side effect of initializing this otherwise unused pointer. googletest
// owns the object and deletes it, so it must not be deleted here.
[[maybe_unused]] testing::Environment* const NEW_YORK =
    testing::AddGlobalTestEnvironment(new NewYorkEnvironment);

// 13:08:59 in New York, at UTC-4 on that date.
const Instant EXAMPLE = sys_days(2024y / 9 / 29) + hours(17) + minutes(8) + seconds(59);

}  // namespace

TEST(LocalTimeZoneTest, StaticFormatsUseTheZoneOfTheEnvironment) {
    EXPECT_EQ(DateTimeHelper::toVerboseLocalDateTime(EXAMPLE), "September 29, 2024, 1:08:59\u202FPM EDT");
    EXPECT_EQ(DateTimeHelper::toVerboseLocalDate(EXAMPLE), "September 29, 2024");
    EXPECT_EQ(DateTimeHelper::toVerboseLocalMonthAndYear(EXAMPLE), "September, 2024");
    EXPECT_EQ(DateTimeHelper::toVerboseLocalDayDateTime(EXAMPLE), "Sunday, September 29, 2024 at 1:08 PM");
    EXPECT_EQ(DateTimeHelper::toIsoLocalDateTime(EXAMPLE), "2024-09-29T13:08:59-04:00");
    EXPECT_EQ(DateTimeHelper::toIsoLocalDateTime(PreciseInstant(EXAMPLE) + milliseconds(125)),
              "2024-09-29T13:08:59.125-04:00");
    EXPECT_EQ(DateTimeHelper::toIsoLocalDate(EXAMPLE), "2024-09-29");
    // Local midnight at UTC-4 is 04:00 UTC.
    EXPECT_EQ(DateTimeHelper::local().zone().startOfDay(2024y / 9 / 29), sys_days(2024y / 9 / 29) + hours(4));
}

TEST(LocalTimeZoneTest, ZoneStaysFixedWhenTzChangesLater) {
    // Forces the zone to be read before TZ changes, so the test also holds when run alone.
    DateTimeHelper::toIsoLocalDate(EXAMPLE);  // the zone is read by now
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    // Following the new TZ would give 19:08:59+02:00.
    EXPECT_EQ(DateTimeHelper::toIsoLocalDateTime(EXAMPLE), "2024-09-29T13:08:59-04:00");
    // The formatting call must leave the caller's environment alone.
    EXPECT_STREQ(std::getenv("TZ"), "Europe/Berlin");
    ::setenv("TZ", "America/New_York", 1);
    ::tzset();
}
