/*
 * Checks Json::isJson(), which answers whether a text is exactly one object in a lenient syntax.
 * Two tables fix what is accepted and refused, a third test fixes the nesting limit, and the last
 * one feeds huge and random texts to show that an answer comes back in reasonable time. The large
 * inputs are built by nested().
 */
#include "util/Json.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>

using util::Json;

namespace {

// Writes open and close depth times around inner, then puts before and after outside: depth 2 with
// "{a:", "1" and "}" gives "{a:{a:1}}". With inner and close empty it simply repeats open.
std::string nested(std::size_t depth, std::string_view open, std::string_view inner, std::string_view close,
                   std::string_view before = "", std::string_view after = "") {
    std::string text(before);
    for (std::size_t i = 0; i < depth; ++i) text += open;
    text += inner;
    for (std::size_t i = 0; i < depth; ++i) text += close;
    text += after;
    return text;
}

}  // namespace

TEST(Json, AcceptsOneObjectInLenientSyntax) {
    for (const char* text : {
             "{}",
             " \n{ }\r\n\t",
             "{\"a\": 1}",
             "{a: 1}",
             "{'a': 'b'}",
             "{a = 1; b = 2}",
             "{a => [1, 2]}",
             "{\"a\": {\"b\": [true, false, null, -1.5e3, \"x\\u00e9\\n\"]}}",
             "{a: [1,,2], b: [,], c: [1,]}",  // omitted elements are null
             "{a: 1, a: 2}",                  // a repeated name is no failure
             "{a: 1 // to the end of the line\n, b: 2}",
             "{a: 1 # so is this\r, b: /* inline */ 2}",
             "{url: 'http://x', path: unquoted-text}",
             "{a: it\"s}",  // a quote inside an unquoted run
             "{a: 'it\\'s'}",
         }) {
        EXPECT_TRUE(Json::isJson(text)) << text;
    }
}

// Comments are accepted inside the object but not after it. A trailing comma is refused here
// because a name would have to follow, while in an array it stands for an omitted element.
TEST(Json, RefusesAnythingButOneWellFormedObject) {
    for (const char* text : {
             "",
             "   ",
             "[1, 2]",
             "\"{}\"",
             "{placeholder}",  // a name without a value
             "{} {}",
             "{}}",
             "{\"a\": 1} // note",
             "{\"a\": 1} /* } */",
             "{\"a\": 1} # }",
             "value {\"a\": 1}",
             "{a: 1,}",  // a trailing separator in an object
             "{a: 1 b: 2}",
             "{a 1}",
             "{a:}",
             "{a: [1 2]}",
             "{a: 'open}",
             "{a: \"bad \\x escape\"}",
             "{a: \"\\u12G4\"}",
             "{a: 1 /* unterminated }",
             "{a: b/c}",
             "{a: b\\c}",
             "{: 1}",
             "{a: [}]}",
             "{a: {}",
         }) {
        EXPECT_FALSE(Json::isJson(text)) << text;
    }
}

TEST(Json, NestingBeyondTheLimitIsNoObject) {
    // Objects and arrays share one limit. The outer object takes a level itself, so it can hold
    // limit - 1 nested arrays but not limit of them.
    std::size_t limit = Json::NESTING_LIMIT;
    EXPECT_TRUE(Json::isJson(nested(limit, "{a:", "1", "}")));
    EXPECT_FALSE(Json::isJson(nested(limit + 1, "{a:", "1", "}")));
    EXPECT_TRUE(Json::isJson(nested(limit - 1, "[", "", "]", "{a:", "}")));
    EXPECT_FALSE(Json::isJson(nested(limit, "[", "", "]", "{a:", "}")));
}

TEST(Json, NeverFailsOrStallsOnHostileText) {
    auto started = std::chrono::steady_clock::now();
    // These two are balanced but far too deep; they have to be refused without using up the stack.
    EXPECT_FALSE(Json::isJson(nested(1'000'000, "{a:", "1", "}")));
    EXPECT_FALSE(Json::isJson(nested(1'000'000, "[", "", "]", "{", "}")));
    // The backslashes pair up as escapes, so the quote never closes; in the next text "//" opens a
    // comment that swallows the closing brace.
    EXPECT_FALSE(Json::isJson(nested(2'000'000, "\\", "", "", "{a: '", "}")));
    EXPECT_FALSE(Json::isJson(nested(2'000'000, "/", "", "", "{", "}")));
    EXPECT_TRUE(Json::isJson(nested(2'000'000, ",", "", "", "{a: [", "]}")));
    EXPECT_TRUE(Json::isJson(nested(2'000'000, "x", "", "", "{a: '", "'}")));

    // A fixed seed gives the same texts on each run, so a failure can be repeated. Single bytes
    // are drawn, which also produces broken UTF-8.
    std::mt19937 random(20240929);
    const std::string alphabet = "{}[]:,;=>'\"\\/*#\n\r\t abc1-u\x01\xE2\x80\xA8";
    for (int round = 0; round < 3000; ++round) {
        std::string text = "{";
        std::size_t length = random() % 200;
        for (std::size_t i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
        text += "}";
        Json::isJson(text);  // any answer, but an answer
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}
