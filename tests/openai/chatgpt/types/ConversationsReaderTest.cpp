/*
 * Binds JSON text into lists of Conversation and checks both what comes out and how bad input is
 * refused. Accepted texts are compared field by field, down through mapping, message, content and
 * parts. Refused texts are compared by exception type, by the path to the failing place and by
 * part of the message. The tables run each text at several read sizes, because tokens, escapes and
 * UTF-8 sequences cut by a read must give the same result as uncut ones. Later tests feed the
 * reader from a custom byte source, a standard stream and sample files that may be absent.
 */
#include "openai/chatgpt/types/ConversationsReader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "BindTestSupport.hpp"

namespace openai::chatgpt::types {
namespace {

using bindtest::bindJson;
using Conversations = std::vector<Conversation>;

// Each text is bound whole, and again in pieces of one and of three bytes.
const std::size_t PIECES[] = {1, 3, 1 << 20};

// U+FFFD in UTF-8, the character expected in place of a lone surrogate or an ill-formed byte
// sequence.
const std::string REPLACEMENT = "\xEF\xBF\xBD";

// Gives balanced arrays, one inside the other, so nested(2) is "[[]]". The tests place it as a
// member value inside "[{", where two levels are already open: nested(253) reaches level 255 and
// is accepted, while nested(254) reaches 256 and is refused.
std::string nested(std::size_t arrays) { return std::string(arrays, '[') + std::string(arrays, ']'); }

// One text that must bind, with the checks for its result. The check runs once per piece size, so
// it may not depend on how the text was cut.
struct Accepted {
    std::string json;
    // An ASSERT in this function returns from the function alone. It keeps the later lines from
    // indexing a list that is too short, and the loop below still goes on to the next piece size.
    std::function<void(const Conversations&)> check;
};

TEST(ConversationsReaderTest, BindsAcceptedDocuments) {
    const Accepted cases[] = {
        {"[]", [](const Conversations& c) { EXPECT_TRUE(c.empty()); }},
        {"[{}]",
         [](const Conversations& c) {
             ASSERT_EQ(c.size(), 1u);
             // A member that the object lacks stays empty instead of taking a default such as ""
             // or 0. The flag is_archived differs: it has no empty state here and reads as false.
             EXPECT_FALSE(c[0].title || c[0].mapping || c[0].current_node || c[0].conversation_id);
             EXPECT_FALSE(c[0].create_time || c[0].update_time);
             EXPECT_FALSE(c[0].is_archived);
         }},
        {" \t\r\n[ {\n \"title\" : \"a\" } , null ]\n",
         [](const Conversations& c) {
             ASSERT_EQ(c.size(), 1u);
             EXPECT_EQ(c[0].title, "a");
         }},
        {"[null,{\"title\":\"kept\"},null]",
         [](const Conversations& c) {
             // Null elements of the outer array leave no entry behind, so the three elements give
             // one conversation, at index 0.
             ASSERT_EQ(c.size(), 1u);
             EXPECT_EQ(c[0].title, "kept");
         }},
        // Nothing after the array is read.
        {"[{\"title\":\"a\"}] ] {\"not json \xFF", [](const Conversations& c) { EXPECT_EQ(c.size(), 1u); }},
        {"[{\"title\":2024},{\"title\":12.50},{\"title\":-0.0e+10},{\"title\":1e400},{\"title\":1" +
             std::string(400, '0') + "}]",
         [](const Conversations& c) {
             ASSERT_EQ(c.size(), 5u);
             // A number bound to a text field keeps its spelling, digit for digit. Going through a
             // double would turn 12.50 into 12.5 and could not hold 1e400 at all.
             EXPECT_EQ(c[0].title, "2024");
             EXPECT_EQ(c[1].title, "12.50");
             EXPECT_EQ(c[2].title, "-0.0e+10");
             EXPECT_EQ(c[3].title, "1e400");
             EXPECT_EQ(c[4].title, "1" + std::string(400, '0'));
         }},
        {"[{\"title\":\"first\",\"title\":\"second\"},{\"title\":\"first\",\"title\":null}]",
         [](const Conversations& c) {
             // For plain members the last value wins. A later null counts as a value too, so it
             // clears the title that came first.
             EXPECT_EQ(c[0].title, "second");
             EXPECT_FALSE(c[1].title);
         }},
        // Keys match exactly, after unescaping.
        {"[{\"Title\":\"x\",\"t\\u0069tle\":\"y\"}]",
         [](const Conversations& c) { EXPECT_EQ(c[0].title, "y"); }},
        {"[{\"id\":\"a\",\"conversation_id\":\"b\",\"current_node\":7}]",
         [](const Conversations& c) {
             // The member "id" does not feed conversation_id, even though it comes first. The
             // number 7 becomes the text "7".
             EXPECT_EQ(c[0].conversation_id, "b");
             EXPECT_EQ(c[0].current_node, "7");
         }},
        {"[{\"is_archived\":true},{\"is_archived\":false},{\"is_archived\":true,\"is_archived\":false}]",
         [](const Conversations& c) {
             EXPECT_TRUE(c[0].is_archived);
             EXPECT_FALSE(c[1].is_archived);
             // True followed by false ends as false, so a repeated flag is overwritten and not
             // combined.
             EXPECT_FALSE(c[2].is_archived);
         }},
        {"[{\"create_time\":\"12.5\",\"update_time\":\" 12.5 "
         "\"},{\"create_time\":\"+1e3\",\"update_time\":\"-.5\"},"
         "{\"create_time\":\"7.\",\"update_time\":1700000000.123456},{\"create_time\":null,\"update_time\":"
         "1e-400}]",
         [](const Conversations& c) {
             // Times written as strings may take forms that a bare JSON number may not: spaces
             // around the number, a leading plus, or no digit on one side of the point. So "+1e3"
             // gives 1000 and "-.5" gives -0.5, while a bare +1 or .5 is malformed.
             EXPECT_EQ(c[0].create_time, 12.5);
             EXPECT_EQ(c[0].update_time, 12.5);
             EXPECT_EQ(c[1].create_time, 1000.0);
             EXPECT_EQ(c[1].update_time, -0.5);
             EXPECT_EQ(c[2].create_time, 7.0);
             // Compared without a tolerance, so the parsed value must round to the same double as
             // the literal in this line.
             EXPECT_EQ(c[2].update_time, 1700000000.123456);
             EXPECT_FALSE(c[3].create_time);
             // 1e-400 is too small for a double and becomes a present 0.0. Too small is accepted,
             // whereas too large, such as 1e400, is refused as not finite.
             EXPECT_EQ(c[3].update_time, 0.0);
         }},
        // Unmatched members are read past, whatever they hold.
        {"[{\"x\":{\"y\":[1,-2.5e3,true,false,null,{\"z\":\"\\u00e9\\\"\\ud83d\",\"w\":[[[]]]}],\"v\":{}},"
         "\"title\":\"t\",\"safe_urls\":[\"a\",\"b\"],\"bad\\udc00\":\"\xFF\"}]",
         [](const Conversations& c) {
             // The skipped member holds nested values and a lone surrogate escape, and a later key
             // and its value hold a lone surrogate and a raw 0xFF byte. None of them may fail the
             // binding or disturb the title between them.
             ASSERT_EQ(c.size(), 1u);
             EXPECT_EQ(c[0].title, "t");
         }},
        {"[{\"x\":" + nested(253) + ",\"title\":\"deep\"}]",
         [](const Conversations& c) { EXPECT_EQ(c[0].title, "deep"); }},
    };
    // The largest piece size exceeds the length of these texts, so it hands them over whole. Size
    // one puts a cut between any two bytes.
    for (const Accepted& c : cases) {
        for (std::size_t piece : PIECES) {
            // The trace shows at most 120 bytes of the text, since some cases hold hundreds of
            // digits or brackets.
            SCOPED_TRACE(c.json.substr(0, 120) + " in pieces of " + std::to_string(piece));
            c.check(bindJson(c.json, piece));
        }
    }
}

TEST(ConversationsReaderTest, BindsTheConversationTree) {
    // One tree that covers the fields of each level, with some irregular spots put in on purpose:
    // a number and a null among the children, the unmatched member "extra", a whole-number time,
    // and the node id "gone" given twice, first as null.
    const std::string json = R"([{"title":"Tree","create_time":1700000000.5,"update_time":1700000100,
        "mapping":{
          "root":{"id":"root","message":null,"parent":null,"children":["m1",7,null]},
          "gone":null,
          "m1":{"id":"m1","parent":"root","children":[],"extra":{"a":[1]},
                "message":{"id":"msg1","author":{"role":"user","name":null,"metadata":{}},
                  "create_time":1700000001.25,"update_time":null,
                  "content":{"content_type":"text","parts":["Hello",null],"status":"s","language":"l",
                             "text":"t","url":"u","domain":"d","title":"ti","result":"r","summary":"su"},
                  "status":"finished_successfully","weight":1.0,
                  "metadata":{"model_slug":"gpt-4o","citations":[]},
                  "recipient":"all","conversationId":"c9","channel":null}},
          "gone":{"id":"back"}
        },
        "current_node":"m1","conversation_id":"c1","is_archived":false}])";
    for (std::size_t piece : PIECES) {
        SCOPED_TRACE(piece);
        Conversations c = bindJson(json, piece);
        ASSERT_EQ(c.size(), 1u);
        const Conversation& conv = c[0];
        EXPECT_EQ(conv.create_time, 1700000000.5);
        EXPECT_EQ(conv.update_time, 1700000100.0);
        // The checks that use ASSERT guard the dereferences after them. With EXPECT, a missing
        // mapping would be reported and then read anyway.
        ASSERT_TRUE(conv.mapping);
        const Mapping& m = *conv.mapping;
        // A node first given as null takes its later value in its first place.
        ASSERT_EQ(m.size(), 3u);
        EXPECT_EQ(m[0].first, "root");
        EXPECT_EQ(m[1].first, "gone");
        EXPECT_EQ(m[2].first, "m1");
        ASSERT_TRUE(m[1].second);
        EXPECT_EQ(m[1].second->id, "back");

        const MappingEntry& root = *m[0].second;
        EXPECT_FALSE(root.message);
        EXPECT_FALSE(root.parent);
        ASSERT_TRUE(root.children);
        // A null child keeps its place as an empty entry, unlike a null conversation in the outer
        // array, which is dropped. The number 7 turns into text, as in other text fields.
        EXPECT_EQ(*root.children, (std::vector<std::optional<std::string>>{"m1", "7", std::nullopt}));

        const MappingEntry& node = *m[2].second;
        EXPECT_EQ(node.parent, "root");
        ASSERT_TRUE(node.children);
        // An empty array gives a list that is present and empty, which differs from a member that
        // is null or missing.
        EXPECT_TRUE(node.children->empty());
        ASSERT_TRUE(node.message);
        const Message& msg = *node.message;
        EXPECT_EQ(msg.id, "msg1");
        EXPECT_EQ(msg.author->role, "user");
        EXPECT_FALSE(msg.author->name);
        // A quarter has an exact binary form, so this time survives parsing with no rounding.
        EXPECT_EQ(msg.create_time, 1700000001.25);
        EXPECT_FALSE(msg.update_time);
        EXPECT_EQ(msg.metadata->model_slug, "gpt-4o");
        EXPECT_EQ(msg.recipient, "all");
        EXPECT_EQ(msg.conversationId, "c9");
        const Content& content = *msg.content;
        EXPECT_EQ(content.content_type, "text");
        // A null among the parts stays in the list as a null JsonValue, so the positions of the
        // parts match the document.
        EXPECT_EQ(*content.parts, (std::vector<JsonValue>{JsonValue::string("Hello"), JsonValue()}));
        EXPECT_EQ(content.status, "s");
        EXPECT_EQ(content.language, "l");
        EXPECT_EQ(content.text, "t");
        EXPECT_EQ(content.url, "u");
        EXPECT_EQ(content.domain, "d");
        EXPECT_EQ(content.title, "ti");
        EXPECT_EQ(content.result, "r");
        EXPECT_EQ(content.summary, "su");
        EXPECT_EQ(conv.current_node, "m1");
        EXPECT_EQ(conv.conversation_id, "c1");
    }
}

TEST(ConversationsReaderTest, BindsPartsAsJsonValues) {
    const std::string json = R"([{"mapping":{"n":{"message":{"content":{"content_type":"multimodal_text",
        "parts":["s",100,1.5,true,false,null,[1,"x",[]],
                 {"content_type":"image_asset_pointer","size_bytes":100,"k":null,"meta":{"a":null},"k":3}]}}}}}])";
    Conversations c = bindJson(json);
    // This reference points into c, which has to outlive it. Calling bindJson within this
    // expression instead would leave the reference dangling once the statement ends.
    const std::vector<JsonValue>& parts = *(*c[0].mapping)[0].second->message->content->parts;
    ASSERT_EQ(parts.size(), 8u);
    EXPECT_EQ(parts[0], JsonValue::string("s"));
    // Whole and fractional numbers share one kind, so 100 in the text equals number(100.0).
    EXPECT_EQ(parts[1], JsonValue::number(100.0));
    EXPECT_EQ(parts[2], JsonValue::number(1.5));
    EXPECT_EQ(parts[3], JsonValue::boolean(true));
    EXPECT_EQ(parts[4], JsonValue::boolean(false));
    EXPECT_TRUE(parts[5].isNull());
    EXPECT_EQ(parts[6],
              JsonValue::array({JsonValue::number(1), JsonValue::string("x"), JsonValue::array({})}));
    const JsonValue& object = parts[7];
    ASSERT_TRUE(object.isObject());
    // Document order, and a key first given as null takes its later value in its first place.
    EXPECT_EQ(object.keys(), (std::vector<std::string>{"content_type", "size_bytes", "k", "meta"}));
    EXPECT_EQ(*object.find("size_bytes"), JsonValue::number(100));
    EXPECT_EQ(*object.find("k"), JsonValue::number(3));
    // A key whose value is null is found and gives a null JsonValue. A key that is not there gives
    // a null pointer, as the next line checks.
    EXPECT_TRUE(object.find("meta")->find("a")->isNull());
    EXPECT_EQ(object.find("missing"), nullptr);
}

TEST(ConversationsReaderTest, DecodesStrings) {
    struct Case {
        std::string literal;  // between the quotes, as the document has it
        // The expected UTF-8 bytes. A string that holds a NUL needs its length given, as in
        // std::string("x\0y", 3), because construction from a plain literal stops at the NUL.
        std::string text;
    };
    const Case cases[] = {
        {R"(a\"b\\c\/d\be\ff\ng\rh\ti)", "a\"b\\c/d\be\ff\ng\rh\ti"},
        {R"(\u00e9\u4E2D\ud83d\ude00)", "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"},
        {"x\\u0000y", std::string("x\0y", 3)},
        // Escapes of lone surrogates, as broken emoji in real exports.
        {R"(\ud83d abc)", REPLACEMENT + " abc"},
        {R"(\ude00x)", REPLACEMENT + "x"},
        {R"(\ud83d\u0041)", REPLACEMENT + "A"},
        {R"(\ud83d\ud83d\ude00)", REPLACEMENT + "\xF0\x9F\x98\x80"},
        {R"(end\ud83d)", "end" + REPLACEMENT},
        // Valid UTF-8 is kept; each ill-formed sequence becomes one replacement character.
        {"caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80"},
        {"a\xFF"
         "b",
         "a" + REPLACEMENT + "b"},
        {"\x80", REPLACEMENT},
        {"\xE2\x82x", REPLACEMENT + "x"},
        {"\xF0\x9F\x98", REPLACEMENT},
        {"\xC0\xAF", REPLACEMENT + REPLACEMENT},
        {"\xED\xA0\x80", REPLACEMENT + REPLACEMENT + REPLACEMENT},
        {"\xF4\x90\x80\x80", REPLACEMENT + REPLACEMENT + REPLACEMENT + REPLACEMENT},
    };
    for (const Case& c : cases) {
        // Pieces of one byte cut each escape and each multi-byte sequence, so the decoder must
        // carry its state from one read to the next.
        for (std::size_t piece : PIECES) {
            SCOPED_TRACE(c.literal + " in pieces of " + std::to_string(piece));
            Conversations bound = bindJson("[{\"title\":\"" + c.literal + "\"}]", piece);
            EXPECT_EQ(bound[0].title, c.text);
        }
    }
}

// Checks that a string far longer than a small read is put together without a lost or doubled byte
// at the seams.
TEST(ConversationsReaderTest, DecodesLongStringsAcrossChunks) {
    // One unit is 34 bytes in the document and 20 bytes once decoded. It mixes plain text, short
    // escapes, raw UTF-8 and a surrogate pair, so cuts land inside each of these. The two strings
    // must be changed together.
    const std::string literal = "ab\\n\xC3\xA9\\u00e9\xF0\x9F\x98\x80\\ud83d\\ude00\\\"xyz ";
    const std::string text = "ab\n\xC3\xA9\xC3\xA9\xF0\x9F\x98\x80\xF0\x9F\x98\x80\"xyz ";
    std::string json = "[{\"title\":\"";
    std::string expected;
    // The document length ends the loop. It starts at 11 bytes and grows by 34, so it stops after
    // 21083 units with 421660 bytes of expected text.
    while (json.size() < 700 * 1024) {
        json += literal;
        expected += text;
    }
    json += "\"}]";
    // Seven shares no factor with the unit length of 34, so its cuts fall on each offset within
    // the unit in turn. The last size is larger than the whole document.
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, std::size_t{1} << 24}) {
        SCOPED_TRACE(piece);
        EXPECT_EQ(bindJson(json, piece)[0].title, expected);
    }
}

// Says which exception a text must raise: Malformed stands for MalformedJsonError and Binding for
// JsonBindingError.
enum class Refusal { Malformed, Binding };

// One text that must be refused. The path has to match exactly, while the problem needs to appear
// somewhere in the message, so a case can quote just the telling part.
struct Refused {
    std::string json;
    Refusal kind;
    std::string path;
    std::string problem;
};

// Binds the text and checks the exception it raises. Each handler passes its own kind to the
// shared check, so the right path with the wrong exception type still fails. Other exception types
// are not caught here and fail the test through GoogleTest.
void expectRefusal(const Refused& c, std::size_t piece) {
    SCOPED_TRACE(c.json.substr(0, 120) + " in pieces of " + std::to_string(piece));
    // Generic, because the two exception types are checked through the same calls, what() and
    // path().
    auto check = [&](const auto& e, Refusal kind) {
        std::string message = e.what();
        EXPECT_EQ(kind, c.kind) << message;
        EXPECT_EQ(e.path(), c.path) << message;
        EXPECT_NE(message.find(c.problem), std::string::npos) << message;
        // The message must name the place as well. This search would also accept a longer path
        // that starts the same way, so the exact comparison is the one on path() above.
        EXPECT_NE(message.find(" at " + c.path), std::string::npos) << message;
    };
    try {
        bindJson(c.json, piece);
        // Reached when the text was accepted. The failure is recorded without an exception, so
        // neither handler below can take it for a refusal.
        ADD_FAILURE() << "accepted";
    } catch (const MalformedJsonError& e) {
        check(e, Refusal::Malformed);
    } catch (const JsonBindingError& e) {
        check(e, Refusal::Binding);
    }
}

TEST(ConversationsReaderTest, RefusesMalformedText) {
    const auto M = Refusal::Malformed;
    // The path tells how far the reader was. After "[" or a comma it names the awaited element, so
    // "[{},]" fails at $[1]. Once an element is complete it names the array again, so "[{}" fails
    // at $. A member joins the path when its name has been read. In "[{"x":01}]" the number ends
    // after the 0, so the 1 is found where a comma or brace belongs, at $[0]. Members that are
    // skipped have their syntax checked as well.
    const Refused cases[] = {
        {"", M, "$", "unexpected end of the document"},
        {"[", M, "$[0]", "unexpected end of the document"},
        {"[{}", M, "$", "unexpected end of the document, expected \",\" or \"]\""},
        {"[{\"title\":\"abc", M, "$[0].title", "unterminated string"},
        {"[{\"ti", M, "$[0]", "unterminated string"},
        {"[{\"title\":\"a\\qb\"}]", M, "$[0].title", "invalid escape sequence: backslash followed by \"q\""},
        {"[{\"title\":\"\\u12G4\"}]", M, "$[0].title", "four hex digits"},
        {"[{\"title\":\"\\ud83d\\u12\"}]", M, "$[0].title", "four hex digits"},
        {"[{\"skip\":\"\\x\"}]", M, "$[0].skip", "invalid escape sequence"},
        {"[{\"x\":\"a\tb\"}]", M, "$[0].x", "control character U+0009"},
        {"[{\"mapping\":{\"n\":{\"id\":\"a\nb\"}}}]", M, "$[0].mapping.n.id", "control character U+000A"},
        {"[{},]", M, "$[1]", "expected a value but found \"]\""},
        {"[{},,{}]", M, "$[1]", "expected a value but found \",\""},
        {"[{\"a\":1,}]", M, "$[0]", "expected a member name but found \"}\""},
        {"[{\"a\":1 \"b\":2}]", M, "$[0]", "expected \",\" or \"}\" but found \"\"\""},
        {"[{\"a\"}]", M, "$[0].a", "expected \":\""},
        {"[{'a':1}]", M, "$[0]", "found \"'\""},
        {"[{a:1}]", M, "$[0]", "found \"a\""},
        {"// note\n[]", M, "$", "found \"/\""},
        {"\xEF\xBB\xBF[]", M, "$", "found byte 0xEF"},
        {"[\xFF]", M, "$[0]", "found byte 0xFF"},
        {"[{\"title\":\"a\"}x", M, "$", "expected \",\" or \"]\" but found \"x\""},
        {"[{\"x\":tru}]", M, "$[0].x", "invalid word, expected \"true\""},
        {"[{\"x\":nul", M, "$[0].x", "invalid word, expected \"null\""},
        {"[{\"x\":NaN}]", M, "$[0].x", "expected a value but found \"N\""},
        {"[{\"x\":01}]", M, "$[0]", "found \"1\""},
        {"[{\"x\":1.}]", M, "$[0].x", "no digit after the decimal point"},
        {"[{\"x\":-}]", M, "$[0].x", "no digit after \"-\""},
        {"[{\"x\":.5}]", M, "$[0].x", "found \".\""},
        {"[{\"x\":+1}]", M, "$[0].x", "found \"+\""},
        {"[{\"x\":1e+}]", M, "$[0].x", "no digit in the exponent"},
        {"[{\"meta\":{\"a\":[1,\"x", M, "$[0].meta.a[1]", "unterminated string"},
        // A number that is no number is malformed before it is of the wrong kind.
        {"[{\"is_archived\":1.}]", M, "$[0].is_archived", "no digit after the decimal point"},
        // Times that are not finite.
        {"[{\"create_time\":1e400}]", M, "$[0].create_time", "time value 1e400 is not finite"},
        {"[{\"update_time\":-1e400}]", M, "$[0].update_time", "not finite"},
        {"[{\"create_time\":\"NaN\"}]", M, "$[0].create_time", "time value \"NaN\" is not finite"},
        {"[{\"create_time\":\"Infinity\"}]", M, "$[0].create_time", "not finite"},
        {"[{\"create_time\":\" -Infinity\"}]", M, "$[0].create_time", "not finite"},
        {"[{\"mapping\":{\"n\":{\"message\":{\"create_time\":\"1e999\"}}}}]", M,
         "$[0].mapping.n.message.create_time", "not finite"},
    };
    // The same path and problem are expected for each piece size, so a cut may not change where an
    // error is reported.
    for (const Refused& c : cases)
        for (std::size_t piece : PIECES) expectRefusal(c, piece);
}

// Covers text that is valid JSON up to the refused value but has a value the target cannot take. A
// time string that is no number, such as "abc", belongs here, while one that reads as infinite or
// NaN counts as malformed.
TEST(ConversationsReaderTest, RefusesValuesOfTheWrongKind) {
    const auto B = Refusal::Binding;
    // Shared opening of the cases inside a message. Each case adds the message value and then
    // "}}}]" to close the node, the mapping, the conversation and the array.
    const std::string node = "[{\"mapping\":{\"n\":{\"message\":";
    const Refused cases[] = {
        {"{}", B, "$", "Expected an array but found an object"},
        {"\"abc\"", B, "$", "Expected an array but found a string"},
        {"null", B, "$", "Expected an array but found null"},
        {"12", B, "$", "Expected an array but found a number"},
        {"true", B, "$", "Expected an array but found true"},
        {"[1]", B, "$[0]", "Expected an object but found a number"},
        {"[{},[]]", B, "$[1]", "Expected an object but found an array"},
        {"[{\"is_archived\":null}]", B, "$[0].is_archived", "Expected true or false but found null"},
        {"[{\"title\":\"ok\"},{\"is_archived\":\"true\"}]", B, "$[1].is_archived",
         "Expected true or false but found a string"},
        {"[{\"is_archived\":0}]", B, "$[0].is_archived", "Expected true or false but found a number"},
        {"[{\"title\":true}]", B, "$[0].title", "Expected a string or a number but found true"},
        {"[{\"conversation_id\":{}}]", B, "$[0].conversation_id",
         "Expected a string or a number but found an object"},
        {"[{\"current_node\":[]}]", B, "$[0].current_node", "found an array"},
        {"[{\"create_time\":\"abc\"}]", B, "$[0].create_time",
         "Expected a number but found the text \"abc\""},
        {"[{\"create_time\":\"12.5x\"}]", B, "$[0].create_time", "the text \"12.5x\""},
        {"[{\"create_time\":\"\"}]", B, "$[0].create_time", "the text \"\""},
        {"[{\"create_time\":\"0x10\"}]", B, "$[0].create_time", "the text \"0x10\""},
        {"[{\"update_time\":true}]", B, "$[0].update_time", "Expected a number or a string but found true"},
        {"[{\"mapping\":[]}]", B, "$[0].mapping", "Expected an object but found an array"},
        {"[{\"mapping\":{\"n\":1}}]", B, "$[0].mapping.n", "Expected an object but found a number"},
        {"[{\"mapping\":{\"n\":{},\"n\":{}}}]", B, "$[0].mapping.n", "Repeated node id \"n\""},
        {"[{\"mapping\":{\"n\":{},\"n\":null}}]", B, "$[0].mapping.n", "Repeated node id \"n\""},
        {"[{\"mapping\":{\"n\\u0031\":{\"message\":5}}}]", B, "$[0].mapping.n1.message",
         "Expected an object"},
        {"[{\"mapping\":{\"n\":{\"children\":[\"a\",true]}}}]", B, "$[0].mapping.n.children[1]",
         "Expected a string or a number but found true"},
        {"[{\"mapping\":{\"n\":{\"children\":{}}}}]", B, "$[0].mapping.n.children", "Expected an array"},
        {"[{\"mapping\":{\"n\":{\"parent\":false}}}]", B, "$[0].mapping.n.parent", "found false"},
        {node + "\"x\"}}}]", B, "$[0].mapping.n.message", "Expected an object but found a string"},
        {node + "{\"author\":{\"role\":[]}}}}}]", B, "$[0].mapping.n.message.author.role", "found an array"},
        {node + "{\"author\":1}}}}]", B, "$[0].mapping.n.message.author", "Expected an object"},
        {node + "{\"metadata\":{\"model_slug\":{}}}}}}]", B, "$[0].mapping.n.message.metadata.model_slug",
         "found an object"},
        {node + "{\"content\":{\"parts\":\"x\"}}}}}]", B, "$[0].mapping.n.message.content.parts",
         "Expected an array but found a string"},
        {node + "{\"content\":{\"parts\":[{\"a\":1,\"a\":2}]}}}}}]", B,
         "$[0].mapping.n.message.content.parts[0].a", "Repeated key \"a\""},
        {node + "{\"content\":{\"parts\":[[1,{\"k\":[{\"a\":null,\"a\":1,\"a\":2}]}]]}}}}}]", B,
         "$[0].mapping.n.message.content.parts[0][1].k[0].a", "Repeated key \"a\""},
        {"[{\"x\":" + nested(254) + "}]", B,
         "$[0].x" +
             [] {
                 std::string p;
                 // The 254th array is the one refused. It is the first element of the 253 arrays
                 // around it, so "[0]" appears 253 times after $[0].x.
                 for (int i = 0; i < 253; ++i) p += "[0]";
                 return p;
             }(),
         "Nesting deeper than 255 levels"},
        // The first problem in document order ends the binding; nothing after it is read.
        {"[{\"is_archived\":null}, not json", B, "$[0].is_archived", "Expected true or false"},
    };
    for (const Refused& c : cases)
        for (std::size_t piece : PIECES) expectRefusal(c, piece);
}

// Callers that handle util::IoError also get malformed or cut-off text that way, but must handle
// JsonBindingError on its own.
TEST(ConversationsReaderTest, MalformedTextIsAReadFailureAndAWrongKindIsNot) {
    EXPECT_THROW(bindJson("[{\"title\":"), util::IoError);
    try {
        bindJson("[{\"title\":false}]");
        FAIL() << "accepted";
    } catch (const util::IoError&) {
        FAIL() << "a wrong kind reported as a read failure";
    } catch (const JsonBindingError&) {
    }
}

// Hands out its text and fails on any further read.
class ThenFailingSource : public util::ByteSource {
public:
    explicit ThenFailingSource(std::string text, std::size_t piece) : _text(std::move(text)), _piece(piece) {}
    // Copies the smallest of the caller's room, the piece size and what is left. A text of 26
    // bytes in pieces of 3 takes eight full reads and one of 2 bytes. The end is not signalled by
    // a count of 0: the next call throws, so a reader that probes for more input is caught.
    std::size_t read(char* buffer, std::size_t size) override {
        if (_pos == _text.size()) throw util::IoError("read past the document");
        std::size_t count = std::min({size, _piece, _text.size() - _pos});
        std::memcpy(buffer, _text.data() + _pos, count);
        _pos += count;
        return count;
    }

private:
    std::string _text;
    std::size_t _piece;
    // Offset of the next byte to hand out. It runs from 0 up to the text length, where further
    // reads throw.
    std::size_t _pos = 0;
};

// The closing bracket is the last byte of the text, so the reader must finish on it without asking
// the source again.
TEST(ConversationsReaderTest, StopsReadingAtTheEndOfTheArray) {
    for (std::size_t piece : PIECES) {
        SCOPED_TRACE(piece);
        // The title ends with a lone surrogate escape followed by the first byte of a two-byte
        // sequence. Both are still incomplete when the closing quote arrives, and each must come
        // out as one replacement character.
        ThenFailingSource source("[{\"title\":\"\\ud83d\xC3\"},null]", piece);
        std::vector<Conversation> c = readConversations(source);
        ASSERT_EQ(c.size(), 1u);
        EXPECT_EQ(c[0].title, REPLACEMENT + REPLACEMENT);
    }
}

TEST(ConversationsReaderTest, ReadsAStandardStream) {
    // Uses the overload that takes a standard stream, where the other tests go through bindJson or
    // a ByteSource.
    std::istringstream in("[{\"title\":\"from a stream\"}]");
    EXPECT_EQ(readConversations(in)[0].title, "from a stream");
}

// The samples sit beside the project, so a clone elsewhere has none.
std::optional<Conversations> bindFile(const std::string& name) {
    // Binary mode keeps the bytes as they are on platforms that translate line ends in text mode.
    std::ifstream in(std::string(SW_REALDATA_DIR) + "/" + name, std::ios::binary);
    // A file that cannot be opened gives no value, which the caller turns into a skipped test. A
    // file that opens but does not bind still raises its exception.
    if (!in) return std::nullopt;
    return readConversations(in);
}

TEST(ConversationsReaderTest, BindsRealExports) {
    std::optional<Conversations> sample = bindFile("chatgpt2graph-code-interpreter.json");
    std::optional<Conversations> fixtureSample = bindFile("pionxzh-exporter-fixtures.json");
    // Skipping leaves the test here, so both samples can be dereferenced below. One missing file
    // skips the checks for both.
    if (!sample || !fixtureSample) GTEST_SKIP() << "samples not available in " << SW_REALDATA_DIR;
    const Conversations& real = *sample;
    ASSERT_EQ(real.size(), 1u);
    EXPECT_EQ(real[0].displayTitle(), "Average Distance in U(0,1)");
    EXPECT_EQ(real[0].conversation_id, "966da5c4-5bb7-4e4d-ab6d-a7316b96266e");
    EXPECT_EQ(real[0].created()->time_since_epoch().count(), 1695326273);
    EXPECT_FALSE(real[0].is_archived);
    // The mapping holds 45 nodes while messages() returns 44 entries, so the branch is not a plain
    // copy of the mapping.
    EXPECT_EQ(real[0].mapping->size(), 45u);
    std::vector<Message> branch = real[0].messages();
    ASSERT_EQ(branch.size(), 44u);
    EXPECT_TRUE(branch[0].author->isSystem());
    // The form is role, author name and content type joined by colons, with "null" where the name
    // is missing.
    EXPECT_EQ(branch[4].messageType().toString(), "assistant:null:code");
    EXPECT_EQ(branch[5].messageType().toString(), "tool:python:execution_output");

    const Conversations& fixtures = *fixtureSample;
    ASSERT_EQ(fixtures.size(), 3u);
    // Matched to the fixtures by position. The size check above keeps the index within these three
    // entries.
    const std::size_t branchSizes[] = {22, 14, 14};
    for (std::size_t i = 0; i < fixtures.size(); ++i) {
        EXPECT_FALSE(fixtures[i].conversation_id);
        EXPECT_EQ(fixtures[i].messages().size(), branchSizes[i]);
    }
    EXPECT_EQ(fixtures[0].displayTitle(), "Fixture: image generation");
    EXPECT_TRUE(fixtures[0].messages()[0].content->isMultiModalText());
}

}  // namespace
}  // namespace openai::chatgpt::types
