#pragma once

#include "scrollwick/rendering/Renderer.hpp"

namespace scrollwick::rendering {

// The assistant's answers, their headings one level below the speaker's heading; memory
// updates as a quoted block; requests to the image generator as nothing.
class AssistantTextRenderer : public Renderer {
public:
    AssistantTextRenderer();

    std::optional<Result> render(const Message& message, const Conversation& conversation,
                                 const lib::CmdKeep& options) const override;
};

}  // namespace scrollwick::rendering
