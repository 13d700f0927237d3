/*
 * Builds the Markdown notice for an unhandled message from its author, content type, recipient and
 * id, writing "null" for any of these that is absent.
 */
#include "scrollwick/rendering/Messages.hpp"

#include <fmt/format.h>

#include "scrollwick/rendering/MessageTests.hpp"
#include "util/Emoji.hpp"
#include "util/Product.hpp"

namespace scrollwick::rendering {

namespace {

// Returns a view into the optional's own string, without a copy, so the message must live until
// the text is formatted.
std::string_view orNull(const std::optional<std::string>& value) {
    return value ? std::string_view(*value) : std::string_view("null");
}

}  // namespace

std::string Messages::unexpectedMessageType_markdown(const openai::chatgpt::types::Message& message) {
    // Author and content are required: without either, util::MissingValueError is raised and no
    // notice is made.
    const auto& author = authorOf(message);
    const auto& content = contentOf(message);
    return fmt::format(
        "{} **{} encountered a message it does not know how to handle:**\n"
        "> author role: `{}`\n"
        "> author name: `{}`\n"
        "> recipient: `{}`\n"
        "> content type: `{}`\n"
        "> message id: `{}`\n"
        "> [How can I fix this?]({})",
        util::Emoji::BOMB, util::product::DISPLAY_NAME, orNull(author.role), orNull(author.name),
        orNull(message.recipient), orNull(content.content_type), orNull(message.id),
        util::product::ISSUE_URL);
}

}  // namespace scrollwick::rendering
