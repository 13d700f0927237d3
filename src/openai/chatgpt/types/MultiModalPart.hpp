#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "openai/chatgpt/types/JsonValue.hpp"

namespace openai::chatgpt::types {

// One element of a content's parts: either a string or an object.
class MultiModalPart {
public:
    // Throws util::TypeError ("Unexpected multimodal type: " and the kind name) for a
    // number, a boolean or a list, and util::MissingValueError for a null element.
    explicit MultiModalPart(const JsonValue& element);

    bool isText() const { return _s.has_value(); }
    const std::optional<std::string>& text() const { return _s; }

    // The member's value in an object part; nullptr when the key is missing, its value is
    // null, or the part is a string.
    const JsonValue* get(std::string_view key) const;

    bool isImage() const;
    bool isAudioTranscription() const;
    bool isAudioAssetPointer() const;
    bool isRealTimeUserAudioVideoAssetPointer() const;

private:
    bool hasContentType(std::string_view type) const;

    std::optional<std::string> _s;
    std::optional<JsonValue> _m;
};

}  // namespace openai::chatgpt::types
