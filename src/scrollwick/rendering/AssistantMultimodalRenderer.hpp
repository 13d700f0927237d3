#pragma once

#include "scrollwick/rendering/AbstractMultimodalRenderer.hpp"

namespace scrollwick::rendering {

// The assistant's answers in parts: text and voice output.
class AssistantMultimodalRenderer : public AbstractMultimodalRenderer {
public:
    AssistantMultimodalRenderer();

    std::optional<Result> render(const Message& message, const Conversation& conversation,
                                 const lib::CmdKeep& options) const override;
};

}  // namespace scrollwick::rendering
