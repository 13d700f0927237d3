#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "openai/chatgpt/types/JsonValue.hpp"
#include "openai/chatgpt/types/MultiModalPart.hpp"

namespace openai::chatgpt::types {

struct Content {
    static constexpr std::string_view CONTENTTYPE_TEXT = "text";
    static constexpr std::string_view CONTENTTYPE_CODE = "code";
    static constexpr std::string_view CONTENTTYPE_SYSTEM_ERROR = "system_error";
    static constexpr std::string_view CONTENTTYPE_MULTIMODAL_TEXT = "multimodal_text";
    static constexpr std::string_view CONTENTTYPE_TETHER_BROWSING_DISPLAY = "tether_browsing_display";
    static constexpr std::string_view CONTENTTYPE_TETHER_QUOTE = "tether_quote";
    static constexpr std::string_view CONTENTTYPE_EXECUTION_OUTPUT = "execution_output";

    std::optional<std::string> content_type;
    // A null element is a JsonValue of kind Null.
    std::optional<std::vector<JsonValue>> parts;
    std::optional<std::string> status;
    std::optional<std::string> language;
    std::optional<std::string> text;
    std::optional<std::string> url;
    std::optional<std::string> domain;
    std::optional<std::string> title;
    std::optional<std::string> result;
    std::optional<std::string> summary;

    const std::optional<std::string>& contentType() const { return content_type; }

    // Exact comparison with content_type; false when it is empty.
    bool isCT(std::string_view type) const;
    bool isText() const;
    bool isCode() const;
    bool isSystemError() const;
    bool isMultiModalText() const;
    bool isTetherBrowsingDisplay() const;
    bool isTetherQuote() const;
    bool isExecutionOutput() const;
    bool hasParts() const;

    // The joined, trimmed string parts; throws util::TypeError for a non-string part that
    // follows a non-empty first string.
    std::string joinedText() const;

    // One part per element; throws when parts is absent or an element is neither a
    // string nor an object.
    std::vector<MultiModalPart> multiModalParts() const;

    bool operator==(const Content&) const = default;
};

}  // namespace openai::chatgpt::types
