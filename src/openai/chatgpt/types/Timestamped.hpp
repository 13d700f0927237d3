#pragma once

#include <chrono>
#include <optional>

namespace openai::chatgpt::types {

// An instant at whole-second precision.
using Instant = std::chrono::sys_seconds;

// Turns seconds since the epoch into an instant by dropping the fraction toward zero;
// throws util::RangeError ("Instant exceeds minimum or maximum instant") when the whole
// part lies outside the range of instants.
Instant instantOfEpochSeconds(double seconds);

// The common base of conversations and messages: two times in seconds since the epoch.
struct Timestamped {
    std::optional<double> create_time;
    std::optional<double> update_time;

    // The creation instant, or nothing when create_time is empty.
    std::optional<Instant> created() const;
    // The same for update_time.
    std::optional<Instant> updated() const;

    bool operator==(const Timestamped&) const = default;
};

}  // namespace openai::chatgpt::types
