/*
 * Describes images created by a tool, one sentence for each part, followed by a single note that
 * exports hold no images. The optional prompt is reached through nested JSON, metadata, then
 * dalle, then prompt, with member() checking each step. Size and dimensions come from the
 * inherited describeImage, so a part without them raises an exception.
 */
#include "scrollwick/rendering/DalleMultimodalRenderer.hpp"

#include <fmt/format.h>

#include "openai/chatgpt/types/Content.hpp"
#include "scrollwick/rendering/MessageTests.hpp"
#include "util/Emoji.hpp"
#include "util/Exceptions.hpp"
#include "util/Markdown.hpp"

namespace scrollwick::rendering {

using openai::chatgpt::types::Content;
using openai::chatgpt::types::JsonValue;
using openai::chatgpt::types::MultiModalPart;

namespace {

// A present member of the given kind, nullptr when absent or null.
const JsonValue* member(const JsonValue* value, std::string_view what, JsonValue::Kind kind) {
    // Absent and null are treated alike, so the caller can stop at any level of the nesting. Only
    // a value that is there with another kind raises util::TypeError.
    if (value == nullptr || value->isNull()) return nullptr;
    if (value->kind() != kind) {
        throw util::TypeError(fmt::format("The \"{}\" value of a created image is a {}, not a {}", what,
                                          JsonValue::kindName(value->kind()), JsonValue::kindName(kind)));
    }
    return value;
}

}  // namespace

DalleMultimodalRenderer::DalleMultimodalRenderer()
    : AbstractMultimodalRenderer([](const Message& message) {
          // The author's name separates these messages from those of other tools with the same
          // content type.
          return roleIs(message, Role::Tool) &&
                 contentTypeIs(message, Content::CONTENTTYPE_MULTIMODAL_TEXT) &&
                 nameIs(message, "dalle.text2im");
      }) {}

std::optional<Renderer::Result> DalleMultimodalRenderer::render(const Message& message,
                                                                const Conversation& conversation,
                                                                const lib::CmdKeep&) const {
    std::string out;
    bool anyPart = false;
    // Every part is a created image, whatever its kind.
    for (const MultiModalPart& part : contentOf(message).multiModalParts()) {
        anyPart = true;
        if (!out.empty()) out += "\n";
        // The creator stays ChatGPT unless the metadata holds a dalle object. That object alone
        // changes the credit to DALL-E, even when it has no prompt.
        std::string_view creator = "ChatGPT";
        const JsonValue* prompt = nullptr;
        const JsonValue* metadata = member(part.get("metadata"), "metadata", JsonValue::Kind::Object);
        const JsonValue* dalle =
            metadata ? member(metadata->find("dalle"), "dalle", JsonValue::Kind::Object) : nullptr;
        if (dalle != nullptr) {
            creator = "DALL-E";
            // Points into the part's own JSON, so it is used within this pass of the loop and not
            // kept.
            prompt = member(dalle->find("prompt"), "prompt", JsonValue::Kind::String);
        }
        out += fmt::format("{} {} created a {}", util::Emoji::ARTIST_PALETTE, creator, describeImage(part));
        // With a prompt the sentence runs on into a block quote; without one it is closed by a
        // full stop.
        if (prompt != nullptr) {
            out += fmt::format(" using the prompt:\n{}\n", util::Markdown::blockQuote(prompt->asString()));
        } else {
            out += ".";
        }
    }
    // The line break sets the note apart from the last description. The note stands once after all
    // images, whereas renderParts puts it after the first.
    if (anyPart) {
        out += "\n";
        out += cannotDisplayImagesMessage(conversation);
    }
    // Without parts the message is no created image: the next renderer decides.
    if (out.empty()) return std::nullopt;
    return Result::of(std::move(out));
}

}  // namespace scrollwick::rendering
