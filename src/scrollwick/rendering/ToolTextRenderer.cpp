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

namespace {

// White space as the platform's character tests know it: ASCII blanks and separators,
// and the Unicode space, line and paragraph separators that are not no-break spaces.
bool isWhiteSpace(char32_t c) {
    if (c <= 0x20) return c == ' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F);
    return c == 0x1680 || (c >= 0x2000 && c <= 0x2006) || (c >= 0x2008 && c <= 0x200A) || c == 0x2028 ||
           c == 0x2029 || c == 0x205F || c == 0x3000;
}

bool isBlank(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (!isWhiteSpace(util::text::decodeUtf8(text, pos))) return false;
    }
    return true;
}

}  // namespace

ToolTextRenderer::ToolTextRenderer()
    : Renderer([](const Message& message) {
          return roleIs(message, Role::Tool) && contentTypeIs(message, Content::CONTENTTYPE_TEXT) &&
                 (recipientIs(message, "assistant") || recipientIs(message, "all"));
      }) {}

std::optional<Renderer::Result> ToolTextRenderer::render(const Message& message, const Conversation&,
                                                         const lib::CmdKeep&) const {
    const std::string text = message.text();
    if (isBlank(text) || util::Json::isJson(text)) return Result::SKIP;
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
    fenced += "\n```";
    return Result::of(std::move(fenced));
}

}  // namespace scrollwick::rendering
