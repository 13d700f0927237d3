/*
 * Accepts multimodal messages written by the assistant and leaves their rendering to the shared
 * renderParts, with uploads switched off and voice labelled as output.
 */
#include "scrollwick/rendering/AssistantMultimodalRenderer.hpp"

#include "openai/chatgpt/types/Content.hpp"
#include "scrollwick/rendering/MessageTests.hpp"

namespace scrollwick::rendering {

using openai::chatgpt::types::Content;

AssistantMultimodalRenderer::AssistantMultimodalRenderer()
    : AbstractMultimodalRenderer([](const Message& message) {
          // The role is tested first, so the content of a message from another author is not
          // looked at here. A message without an author raises util::MissingValueError.
          return roleIs(message, Role::Assistant) &&
                 contentTypeIs(message, Content::CONTENTTYPE_MULTIMODAL_TEXT);
      }) {}

std::optional<Renderer::Result> AssistantMultimodalRenderer::render(const Message& message,
                                                                    const Conversation& conversation,
                                                                    const lib::CmdKeep&) const {
    // The assistant uploads nothing: an image part is a kind this renderer does not know.
    return renderParts(message, conversation, false, "voice output");
}

}  // namespace scrollwick::rendering
