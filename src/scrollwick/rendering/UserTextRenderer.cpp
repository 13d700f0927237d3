/*
 * Picks user messages whose content type is plain text and quotes their whole text; conversation
 * and options play no part.
 */
#include "scrollwick/rendering/UserTextRenderer.hpp"

#include "openai/chatgpt/types/Content.hpp"
#include "scrollwick/rendering/MessageTests.hpp"
#include "util/Markdown.hpp"

namespace scrollwick::rendering {

using openai::chatgpt::types::Content;

UserTextRenderer::UserTextRenderer()
    : Renderer([](const Message& message) {
          // Both tests must hold, so a user message with multimodal content is not taken here.
          return roleIs(message, Role::User) && contentTypeIs(message, Content::CONTENTTYPE_TEXT);
      }) {}

std::optional<Renderer::Result> UserTextRenderer::render(const Message& message, const Conversation&,
                                                         const lib::CmdKeep&) const {
    return Result::of(util::Markdown::blockQuote(message.text()));
}

}  // namespace scrollwick::rendering
