#pragma once

#include <exception>
#include <filesystem>
#include <string>

#include "inflating/PackedText.hpp"
#include "scrollwick/rendering/DefaultRenderer.hpp"

namespace scrollwick::lib {

// A conversation's note made while the export loads, for a note in the given folder that
// links the given index, and
// what making it told; it waits for the conversation's turn.
struct NoteAhead {
    std::filesystem::path folder;
    std::filesystem::path indexPath;
    inflating::PackedText text;
    // A failure of the rendering.
    std::exception_ptr failure;
    std::string warnings;
    rendering::DefaultRenderer::Records unhandled;
};

}  // namespace scrollwick::lib
