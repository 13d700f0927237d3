/*
 * Selects user messages with multimodal content and leaves the whole conversion to renderParts(),
 * which this class shares through its base.
 */
#include "scrollwick/rendering/UserMultimodalRenderer.hpp"

#include "openai/chatgpt/types/Content.hpp"
#include "scrollwick/rendering/MessageTests.hpp"

namespace scrollwick::rendering {

using openai::chatgpt::types::Content;

UserMultimodalRenderer::UserMultimodalRenderer()
    : AbstractMultimodalRenderer([](const Message& message) {
          return roleIs(message, Role::User) && contentTypeIs(message, Content::CONTENTTYPE_MULTIMODAL_TEXT);
      }) {}

std::optional<Renderer::Result> UserMultimodalRenderer::render(const Message& message,
                                                               const Conversation& conversation,
                                                               const lib::CmdKeep&) const {
    // The options are not passed on, so the result depends on the message, the conversation and
    // these two fixed arguments.
    return renderParts(message, conversation, true, "voice input");
}

}  // namespace scrollwick::rendering
