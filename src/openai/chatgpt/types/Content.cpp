/*
 * Tells kinds of content apart by an exact match of content_type and turns the parts into plain
 * text or into multimodal parts. Neither of the two part readers looks at content_type, so the
 * caller picks the one that fits.
 */
#include "openai/chatgpt/types/Content.hpp"

#include <fmt/format.h>

#include "util/Exceptions.hpp"
#include "util/Text.hpp"

namespace openai::chatgpt::types {

bool Content::isCT(std::string_view type) const { return content_type && *content_type == type; }
bool Content::isText() const { return isCT(CONTENTTYPE_TEXT); }
bool Content::isCode() const { return isCT(CONTENTTYPE_CODE); }
bool Content::isSystemError() const { return isCT(CONTENTTYPE_SYSTEM_ERROR); }
bool Content::isMultiModalText() const { return isCT(CONTENTTYPE_MULTIMODAL_TEXT); }
bool Content::isTetherBrowsingDisplay() const { return isCT(CONTENTTYPE_TETHER_BROWSING_DISPLAY); }
bool Content::isTetherQuote() const { return isCT(CONTENTTYPE_TETHER_QUOTE); }
bool Content::isExecutionOutput() const { return isCT(CONTENTTYPE_EXECUTION_OUTPUT); }

bool Content::hasParts() const { return parts && !parts->empty(); }

std::string Content::joinedText() const {
    // The first part decides whether the content has text at all.
    if (!hasParts()) return "";
    const JsonValue& first = parts->front();
    // Tested before trimming: a blank first string such as " " passes and later parts still count,
    // while "" means no text.
    if (!first.isString() || first.asString().empty()) return "";
    std::string joined;
    bool any = false;
    // Nulls and blank strings leave no empty line: ["a ", null, " ", "b"] gives "a\nb".
    for (const JsonValue& part : *parts) {
        if (part.isNull()) continue;
        if (!part.isString())
            throw util::TypeError(
                fmt::format("Expected a text part but found {}", JsonValue::kindName(part.kind())));
        std::string_view text = util::text::trim(part.asString());
        if (text.empty()) continue;
        if (any) joined += '\n';
        joined += text;
        any = true;
    }
    return joined;
}

std::vector<MultiModalPart> Content::multiModalParts() const {
    // Absent parts are an error here, though joinedText() takes them as no text; an empty list
    // gives an empty result.
    if (!parts) throw util::MissingValueError("The content has no parts");
    std::vector<MultiModalPart> list;
    list.reserve(parts->size());
    for (const JsonValue& part : *parts) list.emplace_back(part);
    return list;
}

}  // namespace openai::chatgpt::types
