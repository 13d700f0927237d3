#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "scrollwick/rendering/Renderer.hpp"

namespace scrollwick::rendering {

// The ordered renderers; the first that accepts a message and does not decline decides.
class Renderers {
public:
    Renderers();

    // The Markdown to write for the message, or nothing. Renderers are asked one at a
    // time, so a renderer's side effects happen only when it is reached.
    std::optional<std::string> render(const Renderer::Message& message,
                                      const Renderer::Conversation& conversation,
                                      const lib::CmdKeep& options) const;

private:
    std::vector<std::unique_ptr<Renderer>> _renderers;
};

}  // namespace scrollwick::rendering
