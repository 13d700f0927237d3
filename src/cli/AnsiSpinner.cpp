#include "cli/AnsiSpinner.hpp"

#include "util/Console.hpp"

#include <string>

namespace cli {

void AnsiSpinner::close() { clear(); }

void AnsiSpinner::progress() {
    clear();
    write(&CHARS[static_cast<std::size_t>(_next)], 1);
    _needsClear = true;
    _next = (_next + 1) % static_cast<std::int32_t>(CHARS.size());
}

void AnsiSpinner::clear() {
    if (_needsClear) {
        // Leaves the cursor where the frame was, on a blank.
        std::string erase = util::Console::cursorLeft(1) + " " + util::Console::cursorLeft(1);
        write(erase.data(), erase.size());
    }
    _needsClear = false;
}

}  // namespace cli
