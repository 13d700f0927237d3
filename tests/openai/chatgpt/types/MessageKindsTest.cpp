/*
 * Checks the rules that messages, authors, contents and multimodal parts apply to values already
 * in memory. The values are built by small helpers instead of being read from JSON text. Much of
 * it turns on the difference between a value that is missing, one that is null and one that is
 * empty, and on whether a comparison heeds letter case. MessageType is also tested as a map key,
 * since it combines role, name and content type into one value.
 */
#include <gtest/gtest.h>

#include <unordered_map>

#include "openai/chatgpt/types/Author.hpp"
#include "openai/chatgpt/types/Content.hpp"
#include "openai/chatgpt/types/Message.hpp"
#include "openai/chatgpt/types/MessageType.hpp"
#include "openai/chatgpt/types/MultiModalPart.hpp"
#include "util/Exceptions.hpp"

namespace openai::chatgpt::types {
namespace {

JsonValue str(std::string s) { return JsonValue::string(std::move(s)); }

// Keys and values are parallel lists, matched by position. The member "fovea" is null on purpose,
// so that get() can be tested on a member that exists but holds null.
JsonValue image(double width) {
    return JsonValue::object({"content_type", "width", "fovea"},
                             {str("image_asset_pointer"), JsonValue::number(width), JsonValue()});
}

// The parts are present even when the given list is empty. That differs from Content(), whose
// parts are missing, and the tests below rely on the difference.
Content withParts(std::vector<JsonValue> parts) {
    Content c;
    c.parts = std::move(parts);
    return c;
}

TEST(ContentTest, TypeTestsCompareExactly) {
    using Test = bool (Content::*)() const;
    // Pairs each test method with the one content type it must accept, so a new method needs just
    // one more row.
    const std::pair<Test, std::string_view> tests[] = {
        {&Content::isText, "text"},
        {&Content::isCode, "code"},
        {&Content::isSystemError, "system_error"},
        {&Content::isMultiModalText, "multimodal_text"},
        {&Content::isTetherBrowsingDisplay, "tether_browsing_display"},
        {&Content::isTetherQuote, "tether_quote"},
        {&Content::isExecutionOutput, "execution_output"},
    };
    for (const auto& [test, type] : tests) {
        Content c;
        // A content without a type answers false to each test and does not throw.
        EXPECT_FALSE((c.*test)()) << type;
        c.content_type = std::string(type);
        EXPECT_TRUE((c.*test)()) << type;
        // Changes the first letter to upper case, so "text" becomes "Text" and must no longer
        // match.
        c.content_type->front() = static_cast<char>(std::toupper(c.content_type->front()));
        EXPECT_FALSE((c.*test)()) << type;
    }
    Content c;
    c.content_type = "Text";
    EXPECT_FALSE(c.isCT("text"));
}

TEST(ContentTest, HasParts) {
    EXPECT_FALSE(Content().hasParts());
    EXPECT_FALSE(withParts({}).hasParts());
    // A single null counts as a part. The test looks at the length of the list and not at what it
    // holds.
    EXPECT_TRUE(withParts({JsonValue()}).hasParts());
}

TEST(ContentTest, JoinedTextTakesTheTrimmedStringParts) {
    struct Case {
        std::vector<JsonValue> parts;
        std::string text;
    };
    // The first part decides whether there is text at all: if it is null, not a string or exactly
    // "", the result is empty whatever follows. Otherwise the strings are trimmed, blank ones and
    // nulls are left out, and the rest is joined by line breaks, so " Hello ", null, "", "World"
    // gives "Hello\nWorld". A first part of spaces is not empty, so "   " and "word" give "word".
    const Case cases[] = {
        {{str(" Hello "), JsonValue(), str(""), str("World")}, "Hello\nWorld"},
        {{image(1), str("x")}, ""},
        {{JsonValue::number(1), str("x")}, ""},
        {{JsonValue(), str("x")}, ""},
        {{str(""), str("word")}, ""},
        {{str("   "), str("word")}, "word"},
        {{str("  "), str(" \n ")}, ""},
        {{}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(withParts(c.parts).joinedText(), c.text);
    EXPECT_EQ(Content().joinedText(), "");
}

TEST(ContentTest, JoinedTextFailsOnANonStringAfterText) {
    // Once a string comes first, a later number or object is an error. The same number in first
    // place would give "" instead.
    EXPECT_THROW(withParts({str("word"), JsonValue::number(5)}).joinedText(), util::TypeError);
    EXPECT_THROW(withParts({str("word"), image(1)}).joinedText(), util::TypeError);
}

TEST(ContentTest, MultiModalParts) {
    // Missing parts are an error here, although joinedText() gives "" for them. An empty list of
    // parts is fine and gives an empty result.
    EXPECT_THROW(Content().multiModalParts(), util::MissingValueError);
    EXPECT_TRUE(withParts({}).multiModalParts().empty());
    std::vector<MultiModalPart> parts = withParts({str("caption"), image(1024)}).multiModalParts();
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_TRUE(parts[0].isText());
    EXPECT_EQ(parts[0].text(), "caption");
    EXPECT_FALSE(parts[1].isText());
    // An object part has no text of its own, so text() gives no value instead of throwing.
    EXPECT_FALSE(parts[1].text());
    EXPECT_TRUE(parts[1].isImage());
}

TEST(MultiModalPartTest, RefusesElementsThatAreNeitherStringsNorObjects) {
    const std::pair<JsonValue, std::string> refused[] = {
        {JsonValue::number(1), "Unexpected multimodal type: number"},
        {JsonValue::boolean(true), "Unexpected multimodal type: boolean"},
        {JsonValue::array({}), "Unexpected multimodal type: array"},
    };
    for (const auto& [element, message] : refused) {
        try {
            // The constructor itself does the refusing, so a part that exists was made from a
            // string or an object.
            MultiModalPart part(element);
            ADD_FAILURE() << message;
        } catch (const util::TypeError& e) {
            // The expected message is a std::string, so this compares the characters and not two
            // pointers.
            EXPECT_EQ(e.what(), message);
        }
    }
    try {
        // Braces are needed here: with parentheses the line would declare a function and construct
        // nothing.
        MultiModalPart part{JsonValue()};
        FAIL() << "accepted null";
    } catch (const util::Error& e) {
        // Null is refused as well, but with a different message from the one used for the other
        // kinds.
        EXPECT_EQ(std::string(e.what()).find("Unexpected multimodal type"), std::string::npos);
    }
}

TEST(MultiModalPartTest, GetGivesPresentMembersOfObjectParts) {
    MultiModalPart picture(image(1024));
    ASSERT_NE(picture.get("width"), nullptr);
    EXPECT_EQ(*picture.get("width"), JsonValue::number(1024.0));
    // A null member and a missing one look the same to the caller: both give a null pointer. A
    // string part has no members, even when its text equals the name asked for.
    EXPECT_EQ(picture.get("fovea"), nullptr);
    EXPECT_EQ(picture.get("height"), nullptr);
    EXPECT_EQ(MultiModalPart(str("width")).get("width"), nullptr);
}

TEST(MultiModalPartTest, KindTestsCompareTheContentTypeExactly) {
    using Test = bool (MultiModalPart::*)() const;
    const std::pair<Test, std::string> tests[] = {
        {&MultiModalPart::isImage, "image_asset_pointer"},
        {&MultiModalPart::isAudioTranscription, "audio_transcription"},
        {&MultiModalPart::isAudioAssetPointer, "audio_asset_pointer"},
        {&MultiModalPart::isRealTimeUserAudioVideoAssetPointer, "real_time_user_audio_video_asset_pointer"},
    };
    for (const auto& [test, type] : tests) {
        EXPECT_TRUE((MultiModalPart(JsonValue::object({"content_type"}, {str(type)})).*test)()) << type;
        std::string upper = type;
        for (char& c : upper) c = static_cast<char>(std::toupper(c));
        EXPECT_FALSE((MultiModalPart(JsonValue::object({"content_type"}, {str(upper)})).*test)()) << type;
        // A plain string that spells the type name is still a text part, so it must not match.
        EXPECT_FALSE((MultiModalPart(str(type)).*test)()) << type;
        EXPECT_FALSE((MultiModalPart(JsonValue::object({}, {})).*test)()) << type;
        // A content_type that is not a string counts as no match and raises no error.
        EXPECT_FALSE((MultiModalPart(JsonValue::object({"content_type"}, {JsonValue::number(1)})).*test)())
            << type;
    }
}

// Author and content are present in the result, and a missing argument leaves just its own field
// empty. Tests that need either object gone reset it afterwards.
Message message(std::optional<std::string> role, std::optional<std::string> name,
                std::optional<std::string> contentType) {
    Message m;
    // The author is an empty optional until this call, so it must come before the fields are set
    // through it.
    m.author.emplace();
    m.author->role = std::move(role);
    m.author->name = std::move(name);
    m.content.emplace();
    m.content->content_type = std::move(contentType);
    return m;
}

TEST(MessageTest, TextAndTypeNeedAuthorAndContent) {
    Message m = message("user", std::nullopt, "text");
    m.content->parts = std::vector<JsonValue>{str(" hi ")};
    EXPECT_EQ(m.text(), "hi");
    // Without content both text() and messageType() fail. The second message below shows that
    // messageType() also needs the author.
    m.content.reset();
    EXPECT_THROW(m.text(), util::MissingValueError);
    EXPECT_THROW(m.messageType(), util::MissingValueError);
    Message noAuthor = message("user", std::nullopt, "text");
    noAuthor.author.reset();
    EXPECT_THROW(noAuthor.messageType(), util::MissingValueError);
}

TEST(MessageTypeTest, TextFormAndAccessors) {
    MessageType tool = message("tool", "dalle.text2im", "text").messageType();
    EXPECT_EQ(tool.toString(), "tool:dalle.text2im:text");
    EXPECT_EQ(tool.authorRole(), "tool");
    EXPECT_EQ(tool.authorRawName(), "dalle.text2im");
    EXPECT_EQ(tool.contentType(), "text");
    // Building the type straight from a message gives the same kind of result as messageType().
    // The missing name is written as "null".
    EXPECT_EQ(MessageType(message("user", std::nullopt, "text")).toString(), "user:null:text");
    EXPECT_EQ(MessageType(std::nullopt, std::nullopt, std::nullopt).toString(), "null:null:null");
}

TEST(MessageTypeTest, EqualityAndHashServeAsAMapKey) {
    MessageType a = message("tool", "bio", "text").messageType();
    MessageType b = message("tool", "bio", "text").messageType();
    MessageType unnamed = message("tool", std::nullopt, "text").messageType();
    // An empty name is not a missing one, so these two types must differ and take separate entries
    // in the map.
    MessageType emptyName = message("tool", "", "text").messageType();
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hashCode(), b.hashCode());
    EXPECT_NE(unnamed, emptyName);
    EXPECT_NE(a, unnamed);
    // Pins the hash of a type with three missing fields to 0.
    EXPECT_EQ(MessageType(std::nullopt, std::nullopt, std::nullopt).hashCode(), 0u);

    // Works as a key through std::hash and ==. Four increments leave three entries, because a and
    // b are equal and share one, which ends at 2.
    std::unordered_map<MessageType, int> seen;
    ++seen[a];
    ++seen[b];
    ++seen[unnamed];
    ++seen[emptyName];
    EXPECT_EQ(seen.size(), 3u);
    // Indexing would add a missing key, so the size is checked before this line.
    EXPECT_EQ(seen[a], 2);
}

TEST(AuthorTest, RoleTestsIgnoreCaseAndDisplayNamesDoNot) {
    struct Case {
        std::optional<std::string> role;
        bool user, assistant, system, tool;
        std::string displayName;
    };
    // The two rules meet in the row "User": isUser() ignores case and is true, but the display
    // name needs the exact lower-case role and falls back to "Unknown role: User". An empty role
    // leaves nothing after the colon, while a missing one is shown as "null".
    const Case cases[] = {
        {"user", true, false, false, false, "You"},
        {"assistant", false, true, false, false, "ChatGPT"},
        {"system", false, false, true, false, "System"},
        {"tool", false, false, false, true, "ChatGPT"},
        {"User", true, false, false, false, "Unknown role: User"},
        {"Assistant", false, true, false, false, "Unknown role: Assistant"},
        {"TOOL", false, false, false, true, "Unknown role: TOOL"},
        {"critic", false, false, false, false, "Unknown role: critic"},
        {"", false, false, false, false, "Unknown role: "},
        {std::nullopt, false, false, false, false, "Unknown role: null"},
    };
    for (const Case& c : cases) {
        Author a;
        a.role = c.role;
        // Uses "(none)" for a missing role, so that its trace differs from that of the empty role.
        SCOPED_TRACE(c.role.value_or("(none)"));
        EXPECT_EQ(a.isUser(), c.user);
        EXPECT_EQ(a.isAssistant(), c.assistant);
        EXPECT_EQ(a.isSystem(), c.system);
        EXPECT_EQ(a.isTool(), c.tool);
        EXPECT_EQ(a.displayName(), c.displayName);
    }
}

}  // namespace
}  // namespace openai::chatgpt::types
