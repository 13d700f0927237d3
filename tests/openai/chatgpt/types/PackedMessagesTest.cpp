/*
 * Sends messages through PackedMessages::pack and back through unpack, then compares each result
 * with its source field by field. One message has its fields filled with awkward values, one is
 * blank, and one has sub-objects that are present but unfilled. An empty list and a cut-off packed
 * string cover the two ends of the input range.
 */
#include "openai/chatgpt/types/PackedMessages.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using openai::chatgpt::types::JsonValue;
using openai::chatgpt::types::Message;
using openai::chatgpt::types::PackedMessages;

// Every field compared, through the same list the records are bound with.
void expectSame(const Message& a, const Message& b) {
    // Presence is compared before values, and the guard below keeps a mismatch from dereferencing
    // an empty optional. Fields are named one by one, so a new field of Message needs its own line
    // here.
    EXPECT_EQ(a.create_time.has_value(), b.create_time.has_value());
    if (a.create_time && b.create_time) {
        // -0.0 == 0.0 holds, so only the sign bit shows a lost minus sign.
        EXPECT_EQ(std::signbit(*a.create_time), std::signbit(*b.create_time));
        EXPECT_EQ(*a.create_time, *b.create_time);
    }
    EXPECT_EQ(a.update_time, b.update_time);
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.author.has_value(), b.author.has_value());
    if (a.author && b.author) {
        EXPECT_EQ(a.author->role, b.author->role);
        EXPECT_EQ(a.author->name, b.author->name);
    }
    EXPECT_EQ(a.content.has_value(), b.content.has_value());
    if (a.content && b.content) {
        const auto& x = *a.content;
        const auto& y = *b.content;
        EXPECT_EQ(x.content_type, y.content_type);
        EXPECT_EQ(x.parts, y.parts);
        EXPECT_EQ(x.status, y.status);
        EXPECT_EQ(x.language, y.language);
        EXPECT_EQ(x.text, y.text);
        EXPECT_EQ(x.url, y.url);
        EXPECT_EQ(x.domain, y.domain);
        EXPECT_EQ(x.title, y.title);
        EXPECT_EQ(x.result, y.result);
        EXPECT_EQ(x.summary, y.summary);
    }
    EXPECT_EQ(a.metadata.has_value(), b.metadata.has_value());
    if (a.metadata && b.metadata) {
        EXPECT_EQ(a.metadata->model_slug, b.metadata->model_slug);
    }
    EXPECT_EQ(a.recipient, b.recipient);
    EXPECT_EQ(a.conversationId, b.conversationId);
}

TEST(PackedMessagesTest, KeepsEveryFieldPresentOrAbsent) {
    Message full;
    full.create_time = -0.0;
    full.update_time = 1.7e9 + 0.123456;
    full.id = "m1";
    full.author.emplace();
    full.author->role = "tool";
    // The explicit length 8 keeps the embedded NUL; without it the string would end after "with".
    full.author->name = std::string("with\0nul", 8);
    full.content.emplace();
    full.content->content_type = "multimodal_text";
    // Infinity has no JSON number form, so it must survive without passing through plain JSON
    // text. The object takes keys and values as parallel lists, the third key pairing with an
    // empty object.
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
    // Content and metadata exist here with nothing filled in, which must not come back as absent.
    partial.content.emplace();
    partial.metadata.emplace();

    const std::vector<const Message*> messages = {&full, &empty, &partial, &full};
    // The packed result is a temporary that dies with this statement, so the unpacked messages
    // must not refer into it.
    const std::vector<Message> back = PackedMessages::unpack(PackedMessages::pack(messages));
    // Fatal on purpose: the loop indexes messages by the size of back.
    ASSERT_EQ(back.size(), messages.size());
    for (std::size_t i = 0; i < back.size(); ++i) expectSame(back[i], *messages[i]);
    EXPECT_TRUE(PackedMessages::unpack(PackedMessages::pack({})).empty());
    EXPECT_THROW(PackedMessages::unpack(PackedMessages::pack(messages).substr(0, 50)), std::invalid_argument);
}

}  // namespace
