/*
 * Sends warning text to the thread's innermost capture, or else flushed to standard error.
 */
#include "util/Warnings.hpp"

#include <iostream>

namespace util {

void Warnings::write(std::string_view text) {
    if (Capture* capture = Capture::active()) {
        capture->kept().append(text);
        return;
    }
    std::cerr << text << std::flush;
}

}  // namespace util
