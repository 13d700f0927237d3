#pragma once

#include <string>

namespace scrollwick::helpers {

// An instant as a wall clock in some time zone shows it.
struct LocalDateTime {
    long long year;
    unsigned month;  // 1 to 12
    unsigned day;    // 1 to 31
    unsigned hour;   // 0 to 23
    unsigned minute;
    unsigned second;
    unsigned weekday;  // 0 is Sunday
    long utcOffsetSeconds;
    // The zone's short name at that instant, such as "EDT" or "CET".
    std::string zoneAbbreviation;
};

}  // namespace scrollwick::helpers
