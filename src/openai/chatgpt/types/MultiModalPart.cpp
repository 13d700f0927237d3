/*
 * Sorts a JSON element into text or object at construction, filling one of the two optionals and
 * throwing for the other kinds. The kind tests go through get() to the object's content_type, so a
 * text part or an object without that key answers false instead of throwing.
 */
#include "openai/chatgpt/types/MultiModalPart.hpp"

#include <fmt/format.h>

#include "util/Exceptions.hpp"

namespace openai::chatgpt::types {

MultiModalPart::MultiModalPart(const JsonValue& element) {
    if (element.isString()) {
        _s = element.asString();
    } else if (element.isObject()) {
        _m = element;
    } else if (element.isNull()) {
        throw util::MissingValueError("A multimodal part is null");
    } else {
        throw util::TypeError(
            fmt::format("Unexpected multimodal type: {}", JsonValue::kindName(element.kind())));
    }
}

const JsonValue* MultiModalPart::get(std::string_view key) const {
    if (!_m) return nullptr;
    const JsonValue* value = _m->find(key);
    return value && !value->isNull() ? value : nullptr;
}

bool MultiModalPart::hasContentType(std::string_view type) const {
    const JsonValue* value = get("content_type");
    // The kind is checked before asString(), so a content_type that is a number or an object also
    // gives false.
    return value && value->isString() && value->asString() == type;
}

bool MultiModalPart::isImage() const { return hasContentType("image_asset_pointer"); }
bool MultiModalPart::isAudioTranscription() const { return hasContentType("audio_transcription"); }
bool MultiModalPart::isAudioAssetPointer() const { return hasContentType("audio_asset_pointer"); }
bool MultiModalPart::isRealTimeUserAudioVideoAssetPointer() const {
    return hasContentType("real_time_user_audio_video_asset_pointer");
}

}  // namespace openai::chatgpt::types
