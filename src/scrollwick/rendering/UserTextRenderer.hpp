#pragma once

#include "scrollwick/rendering/Renderer.hpp"

namespace scrollwick::rendering {

// What the user typed, as one block quote.
class UserTextRenderer : public Renderer {
public:
    UserTextRenderer();

    std::optional<Result> render(const Message& message, const Conversation& conversation,
                                 const lib::CmdKeep& options) const override;
};

}  // namespace scrollwick::rendering
