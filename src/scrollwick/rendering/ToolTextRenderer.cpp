/*
 * Handles plain-text tool messages in two stages: the predicate handed to the base class picks
 * them by role, content type and recipient, and render() then decides by text and author name. The
 * checks that drop a message come first, so blank or JSON text gives SKIP whatever the author is
 * called.
 */
#include "scrollwick/rendering/ToolTextRenderer.hpp"

#include <fmt/format.h>

#include "openai/chatgpt/types/Content.hpp"
#include "scrollwick/rendering/MessageTests.hpp"
#include "util/Emoji.hpp"
#include "util/Json.hpp"
#include "util/Markdown.hpp"
#include "util/Text.hpp"

namespace scrollwick::rendering {

using openai::chatgpt::types::Content;

ToolTextRenderer::ToolTextRenderer()
    : Renderer([](const Message& message) {
          return roleIs(message, Role::Tool) && contentTypeIs(message, Content::CONTENTTYPE_TEXT) &&
                 (recipientIs(message, "assistant") || recipientIs(message, "all"));
      }) {}

std::optional<Renderer::Result> ToolTextRenderer::render(const Message& message, const Conversation&,
                                                         const lib::CmdKeep&) const {
    const std::string text = message.text();
    if (util::text::isBlank(text) || util::Json::isJson(text)) return Result::SKIP;
    // The name may be absent; an empty optional equals none of the strings below, so such a
    // message ends as a fenced block.
    const std::optional<std::string>& name = authorOf(message).name;
    // The memory tool's confirmation and the image generator's own text say nothing new.
    if (name == "bio" && text == "Model set context updated.") return Result::SKIP;
    if (name == "dalle.text2im") return Result::SKIP;
    if (name == "a8km123") {
        return Result::of(
            fmt::format("{} *Reasoning...*\n{}", util::Emoji::THINKING, util::Markdown::blockQuote(text)));
    }
    std::string fenced = "```\n";
    fenced += text;
    // The added newline puts the closing fence on its own line even when the text does not end
    // with one.
    fenced += "\n```";
    return Result::of(std::move(fenced));
}

}  // namespace scrollwick::rendering
