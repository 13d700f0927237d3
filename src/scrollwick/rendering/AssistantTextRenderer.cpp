/*
 * Renders the assistant's plain text messages, choosing the form by the message's recipient:
 * nothing, a quoted memory update, or the answer itself with its headings demoted.
 */
#include "scrollwick/rendering/AssistantTextRenderer.hpp"

#include <fmt/format.h>

#include "openai/chatgpt/types/Content.hpp"
#include "scrollwick/rendering/MessageTests.hpp"
#include "util/Emoji.hpp"
#include "util/Markdown.hpp"

namespace scrollwick::rendering {

using openai::chatgpt::types::Content;

AssistantTextRenderer::AssistantTextRenderer()
    : Renderer([](const Message& message) {
          return roleIs(message, Role::Assistant) && contentTypeIs(message, Content::CONTENTTYPE_TEXT);
      }) {}

std::optional<Renderer::Result> AssistantTextRenderer::render(const Message& message, const Conversation&,
                                                              const lib::CmdKeep&) const {
    // The image generator's answer is rendered with the created images.
    if (message.recipient == "dalle.text2im") return Result::SKIP;
    // These comparisons are exact, unlike recipientIs, which ignores letter case. An absent
    // recipient equals neither name, so such a message is rendered as an ordinary answer.
    if (message.recipient == "bio") {
        return Result::of(fmt::format("{} *Updating my memory...*\n{}", util::Emoji::BRAIN,
                                      util::Markdown::blockQuote(message.text())));
    }
    // The note puts the speaker's heading above the answer.
    return Result::of(util::Markdown::demoteHeadings(message.text()));
}

}  // namespace scrollwick::rendering
