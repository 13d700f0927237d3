#include "openai/chatgpt/types/Timestamped.hpp"

#include <cmath>
#include <cstdint>

#include "util/Exceptions.hpp"

namespace openai::chatgpt::types {

namespace {
// Instants from the start of the year -1000000000 to the end of the year 1000000000.
constexpr std::int64_t MIN_SECOND = -31557014167219200LL;
constexpr std::int64_t MAX_SECOND = 31556889864403199LL;
}  // namespace

Instant instantOfEpochSeconds(double seconds) {
    double whole = std::trunc(seconds);
    // Compared as integers: the bounds themselves are not exact doubles.
    if (!(whole >= -0x1p62 && whole <= 0x1p62))
        throw util::RangeError("Instant exceeds minimum or maximum instant");
    auto second = static_cast<std::int64_t>(whole);
    if (second < MIN_SECOND || second > MAX_SECOND)
        throw util::RangeError("Instant exceeds minimum or maximum instant");
    return Instant(std::chrono::seconds(second));
}

std::optional<Instant> Timestamped::created() const {
    if (!create_time) return std::nullopt;
    return instantOfEpochSeconds(*create_time);
}

std::optional<Instant> Timestamped::updated() const {
    if (!update_time) return std::nullopt;
    return instantOfEpochSeconds(*update_time);
}

}  // namespace openai::chatgpt::types
