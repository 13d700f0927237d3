/*
 * Builds messages, conversations and JSON parts for the rendering tests from short descriptions.
 * The part builders rest on one another: image and kind put their fixed members first and hand the
 * list to object, which makes the JSON value. Message copies the parts into a content record, and
 * tests pass it to a renderer along with a conversation and the shared options.
 */
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "openai/chatgpt/types/Conversation.hpp"
#include "openai/chatgpt/types/JsonValue.hpp"
#include "openai/chatgpt/types/Message.hpp"
#include "scrollwick/lib/CmdKeep.hpp"

namespace renderingtest {

using openai::chatgpt::types::Author;
using openai::chatgpt::types::Content;
using openai::chatgpt::types::Conversation;
using openai::chatgpt::types::JsonValue;
using openai::chatgpt::types::Message;

// What a test message is made of; anything left out stays absent.
struct Fields {
    // Tests fill this struct with designated initializers, which must follow the order of
    // declaration, so reordering the members breaks them.
    std::optional<std::string> role = std::nullopt;
    std::optional<std::string> name = std::nullopt;
    std::optional<std::string> contentType = std::nullopt;
    std::optional<std::vector<JsonValue>> parts = std::nullopt;
    std::optional<std::string> recipient = std::nullopt;
    std::optional<std::string> id = "msg-1";
    // When false the whole author record is absent, and role and name are not used; this differs
    // from an author whose role is absent. The next flag does the same for the content.
    bool withAuthor = true;
    bool withContent = true;
};

inline Message message(const Fields& f) {
    Message m;
    m.id = f.id;
    m.recipient = f.recipient;
    if (f.withAuthor) {
        m.author = Author();
        m.author->role = f.role;
        m.author->name = f.name;
    }
    if (f.withContent) {
        m.content = Content();
        m.content->content_type = f.contentType;
        m.content->parts = f.parts;
    }
    return m;
}

inline JsonValue str(std::string text) { return JsonValue::string(std::move(text)); }
inline JsonValue num(double value) { return JsonValue::number(value); }

inline JsonValue object(std::vector<std::pair<std::string, JsonValue>> members) {
    // Keys and values travel in two lists matched by position, so both must grow together.
    std::vector<std::string> keys;
    std::vector<JsonValue> values;
    for (auto& [key, value] : members) {
        keys.push_back(key);
        values.push_back(std::move(value));
    }
    return JsonValue::object(std::move(keys), std::move(values));
}

inline JsonValue image(double bytes, double width, double height,
                       std::vector<std::pair<std::string, JsonValue>> more = {}) {
    // The caller's members follow the four fixed ones.
    more.insert(more.begin(), {{"content_type", str("image_asset_pointer")},
                               {"size_bytes", num(bytes)},
                               {"width", num(width)},
                               {"height", num(height)}});
    return object(std::move(more));
}

inline JsonValue kind(std::string contentType, std::vector<std::pair<std::string, JsonValue>> more = {}) {
    more.insert(more.begin(), {"content_type", str(std::move(contentType))});
    return object(std::move(more));
}

inline Conversation conversation(std::optional<std::string> id = "conv-1") {
    Conversation c;
    c.conversation_id = std::move(id);
    return c;
}

// The renderers hand the options along without reading them.
inline const scrollwick::lib::CmdKeep& options() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const scrollwick::lib::CmdKeep keep;
    return keep;
}

// The link ends in the default id of conversation(); the two have to change together.
inline const std::string NOTE_CONV_1 =
    "\xF0\x9F\x92\xA1 *ChatGPT exports do not include images, but you can "
    "[view them in the original chat](https://chatgpt.com/c/conv-1)*\n";

}  // namespace renderingtest
