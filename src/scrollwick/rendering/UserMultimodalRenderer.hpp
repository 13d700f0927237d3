#pragma once

#include "scrollwick/rendering/AbstractMultimodalRenderer.hpp"

namespace scrollwick::rendering {

// What the user sent in parts: text, uploaded images and voice input.
class UserMultimodalRenderer : public AbstractMultimodalRenderer {
public:
    UserMultimodalRenderer();

    std::optional<Result> render(const Message& message, const Conversation& conversation,
                                 const lib::CmdKeep& options) const override;
};

}  // namespace scrollwick::rendering
