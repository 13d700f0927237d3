#pragma once

#include <string>
#include <string_view>

#include "util/ThreadCapture.hpp"

namespace util {

// Lines for the user on standard error that come up while a note is made (a heading that
// cannot be demoted, a part of an unknown kind, a missing time). A note may be made ahead of
// its turn on another thread; its lines are then kept and written when its turn comes, so
// that standard error reads as if the notes were made one after the other.
class Warnings {
public:
    Warnings() = delete;

    // Writes the text to standard error now, or keeps it while a Capture is active on this
    // thread.
    static void write(std::string_view text);

    // Keeps what this thread writes while it lives.
    using Capture = ThreadCapture<Warnings, std::string>;
};

}  // namespace util
