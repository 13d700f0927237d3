/*
 * Packs a list of message pointers into one string, unpacks it and expects equal messages back in
 * the same order. A fully filled message, one with nothing set and one with bare content and
 * metadata travel together, so that an absent object and an object without fields must stay apart.
 * The empty list and a cut-off string are tried last.
 */
#include "openai/chatgpt/types/PackedMessages.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using openai::chatgpt::types::JsonValue;
using openai::chatgpt::types::Message;
using openai::chatgpt::types::PackedMessages;

TEST(PackedMessagesTest, KeepsEveryFieldPresentOrAbsent) {
    Message full;
    full.create_time = -0.0;
    full.update_time = 1.7e9 + 0.123456;
    full.id = "m1";
    full.author.emplace();
    full.author->role = "tool";
    // The explicit length of 8 keeps the NUL and what follows it: 4 + 1 + 3 bytes. Without it the
    // name would end at "with".
    full.author->name = std::string("with\0nul", 8);
    full.content.emplace();
    full.content->content_type = "multimodal_text";
    full.content->parts = std::vector<JsonValue>{
        JsonValue::string("caf\xC3\xA9 \xF0\x9F\x8E\x89"),
        JsonValue(),
        JsonValue::number(std::numeric_limits<double>::infinity()),
        JsonValue::boolean(false),
        JsonValue::array({JsonValue::number(1), JsonValue::array({})}),
        JsonValue::object(
            {"content_type", "size_bytes", "metadata"},
            {JsonValue::string("image_asset_pointer"), JsonValue::number(123456), JsonValue::object({}, {})}),
    };
    full.content->status = "";
    full.content->language = "python";
    full.content->text = std::string(100000, 'x');
    full.content->url = "u";
    full.content->domain = "d";
    full.content->title = "t";
    full.content->result = "r";
    full.content->summary = "s";
    full.metadata.emplace();
    full.metadata->model_slug = "gpt-4o";
    full.recipient = "all";
    full.conversationId = "c1";

    Message empty;
    Message partial;
    partial.content.emplace();
    partial.metadata.emplace();

    const std::vector<const Message*> messages = {&full, &empty, &partial, &full};
    const std::vector<Message> back = PackedMessages::unpack(PackedMessages::pack(messages));
    ASSERT_EQ(back.size(), messages.size());
    for (std::size_t i = 0; i < back.size(); ++i) {
        EXPECT_TRUE(back[i] == *messages[i]) << i;
        // To == a zero is a zero whatever its sign.
        EXPECT_EQ(back[i].create_time && std::signbit(*back[i].create_time),
                  messages[i]->create_time && std::signbit(*messages[i]->create_time))
            << i;
    }
    EXPECT_TRUE(PackedMessages::unpack(PackedMessages::pack({})).empty());
    // Cut to its first 50 bytes the string is incomplete, and unpack must throw instead of
    // returning a partial list.
    EXPECT_THROW(PackedMessages::unpack(PackedMessages::pack(messages).substr(0, 50)), std::invalid_argument);
}

}  // namespace
