#pragma once

#include "cli/Spinner.hpp"

#include <array>
#include <cstdint>

namespace cli {

// Redraws one character in place; for a stream that reaches a terminal.
class AnsiSpinner : public Spinner {
public:
    using Spinner::Spinner;

    void close() override;
    void progress() override;
    // Erases the frame on the screen, if one is there.
    void clear();

    static constexpr std::array<char, 4> CHARS = {'|', '\\', '-', '/'};

private:
    std::int32_t _next = 0;
    bool _needsClear = false;
};

}  // namespace cli
