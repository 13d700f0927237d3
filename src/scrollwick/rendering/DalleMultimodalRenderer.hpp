#pragma once

#include "scrollwick/rendering/AbstractMultimodalRenderer.hpp"

namespace scrollwick::rendering {

// The images that the image generator created, with their prompts.
class DalleMultimodalRenderer : public AbstractMultimodalRenderer {
public:
    DalleMultimodalRenderer();

    std::optional<Result> render(const Message& message, const Conversation& conversation,
                                 const lib::CmdKeep& options) const override;
};

}  // namespace scrollwick::rendering
