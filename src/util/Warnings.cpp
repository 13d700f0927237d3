/*
 * Warnings go to standard error, or into the innermost Capture alive on the writing thread.
 */
#include "util/Warnings.hpp"

#include <iostream>
#include <utility>

namespace util {

namespace {
thread_local Warnings::Capture* current = nullptr;
}

void Warnings::write(std::string_view text) {
    if (current != nullptr) {
        current->_text.append(text);
        return;
    }
    std::cerr << text << std::flush;
}

Warnings::Capture::Capture() : _outer(current) { current = this; }

// Captures must end in reverse order, on the thread that made them.
Warnings::Capture::~Capture() { current = _outer; }

std::string Warnings::Capture::take() { return std::exchange(_text, std::string()); }

}  // namespace util
