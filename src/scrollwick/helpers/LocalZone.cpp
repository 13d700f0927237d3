#include "scrollwick/helpers/LocalZone.hpp"

#include "util/Exceptions.hpp"

#include <cstdlib>
#include <ctime>
#include <limits>
#include <set>

namespace scrollwick::helpers {

namespace {

void setTz(const std::optional<std::string>& tz) {
    if (tz) {
        ::setenv("TZ", tz->c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
}

// Makes the C library convert in the given zone for the lifetime of the object.
class ActiveZone {
public:
    explicit ActiveZone(const std::optional<std::string>& tz) {
        const char* current = std::getenv("TZ");
        bool same = current != nullptr ? (tz && *tz == current) : !tz;
        if (!same) {
            if (current != nullptr) _saved = std::string(current);
            setTz(tz);
            ::tzset();
            _switched = true;
        }
        // Otherwise the rules loaded for TZ are still in force: tzset() here would make
        // the C library look at the zone files again on every conversion.
    }
    ~ActiveZone() {
        if (_switched) {
            setTz(_saved);
            ::tzset();
        }
    }
    ActiveZone(const ActiveZone&) = delete;
    ActiveZone& operator=(const ActiveZone&) = delete;

private:
    std::optional<std::string> _saved;
    bool _switched = false;
};

std::tm brokenDown(Instant instant) {
    auto seconds = instant.time_since_epoch().count();
    if (seconds < std::numeric_limits<std::time_t>::min() ||
        seconds > std::numeric_limits<std::time_t>::max()) {
        throw util::RangeError("Instant exceeds minimum or maximum instant");
    }
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    if (::localtime_r(&t, &tm) == nullptr) {
        throw util::RangeError("Instant exceeds minimum or maximum instant");
    }
    return tm;
}

long offsetAt(long long seconds) { return brokenDown(Instant(std::chrono::seconds(seconds))).tm_gmtoff; }

// Real offsets stay well within a day; this window holds every instant whose local time
// can be a given local midnight.
constexpr long long SEARCH_WINDOW = 26 * 3600;

}  // namespace

LocalZone LocalZone::fromEnvironment() {
    const char* tz = std::getenv("TZ");
    LocalZone zone(tz != nullptr ? std::optional<std::string>(tz) : std::nullopt);
    ::tzset();  // loads the rules now
    return zone;
}

LocalZone LocalZone::named(std::string tz) { return LocalZone(std::move(tz)); }

LocalDateTime LocalZone::localDateTime(Instant instant) const {
    ActiveZone active(_tz);
    std::tm tm = brokenDown(instant);
    return LocalDateTime{
        static_cast<long long>(tm.tm_year) + 1900,
        static_cast<unsigned>(tm.tm_mon + 1),
        static_cast<unsigned>(tm.tm_mday),
        static_cast<unsigned>(tm.tm_hour),
        static_cast<unsigned>(tm.tm_min),
        static_cast<unsigned>(tm.tm_sec),
        static_cast<unsigned>(tm.tm_wday),
        tm.tm_gmtoff,
        // Copied at once: the library may release the text when the zone changes.
        tm.tm_zone != nullptr ? std::string(tm.tm_zone) : std::string(),
    };
}

std::chrono::year_month_day LocalZone::localDate(Instant instant) const {
    LocalDateTime local = localDateTime(instant);
    if (local.year < static_cast<int>(std::chrono::year::min()) ||
        local.year > static_cast<int>(std::chrono::year::max())) {
        throw util::RangeError("Local date exceeds the supported range of years");
    }
    return std::chrono::year_month_day{std::chrono::year(static_cast<int>(local.year)),
                                       std::chrono::month(local.month), std::chrono::day(local.day)};
}

Instant LocalZone::startOfDay(const util::LocalDate& date) const {
    ActiveZone active(_tz);
    long long midnight = date.daysSinceEpoch() * 86400LL;

    // Every offset in force around that midnight; one of them may map midnight to an instant.
    std::set<long> offsets;
    for (long long t = midnight - SEARCH_WINDOW; t <= midnight + SEARCH_WINDOW; t += 3600) {
        offsets.insert(offsetAt(t));
    }
    std::optional<long long> earliest;
    for (long offset : offsets) {
        long long candidate = midnight - offset;
        if (offsetAt(candidate) == offset && (!earliest || candidate < *earliest)) {
            earliest = candidate;
        }
    }
    if (earliest) return Instant(std::chrono::seconds(*earliest));

    // Midnight is skipped: the first instant whose local time lies past it.
    long long low = midnight - SEARCH_WINDOW;   // local time before midnight
    long long high = midnight + SEARCH_WINDOW;  // local time past midnight
    while (high - low > 1) {
        long long mid = low + (high - low) / 2;
        if (mid + offsetAt(mid) >= midnight) {
            high = mid;
        } else {
            low = mid;
        }
    }
    return Instant(std::chrono::seconds(high));
}

}  // namespace scrollwick::helpers
