#pragma once

#include "scrollwick/rendering/Renderer.hpp"

namespace scrollwick::rendering {

// Tool output addressed to the assistant: reasoning as a quoted block, other output as a
// fenced block; blank output, JSON objects and known confirmations as nothing.
class ToolTextRenderer : public Renderer {
public:
    ToolTextRenderer();

    std::optional<Result> render(const Message& message, const Conversation& conversation,
                                 const lib::CmdKeep& options) const override;
};

}  // namespace scrollwick::rendering
