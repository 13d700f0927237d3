#include "util/StrayBytes.hpp"

#include <gtest/gtest.h>

using util::text::mendUtf8;
using util::text::StrayByte;

namespace {

#define FFFD "\xEF\xBF\xBD"

struct Case {
    std::string text;
    std::string replaced;
    std::string encoded;
};

void PrintTo(const Case& c, std::ostream* out) { *out << testing::PrintToString(c.text); }

}  // namespace

TEST(StrayBytes, ValidTextKeepsItsBytes) {
    const std::string valid[] = {
        "",
        "My ChatGPT Conversations.md",
        "Beta 100% sure %20 %FF",  // a percent sign of the name's own stays
        "C:\\Temp\\a [b] (c)",
        std::string("nul \0 and \x7F", 11),
        "\xC2\x80 \xC3\xA9 \xDF\xBF",                          // two bytes: U+0080, U+00E9, U+07FF
        "\xE0\xA0\x80 \xED\x9F\xBF \xEE\x80\x80 " FFFD,        // three: U+0800, U+D7FF, U+E000, U+FFFD
        "\xF0\x90\x80\x80 \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF",  // four: U+10000, U+1F600, U+10FFFF
    };
    for (const std::string& text : valid) {
        EXPECT_EQ(mendUtf8(text, StrayByte::Replaced), text) << testing::PrintToString(text);
        EXPECT_EQ(mendUtf8(text, StrayByte::PercentEncoded), text) << testing::PrintToString(text);
    }
}

TEST(StrayBytes, EachStrayByteIsReplacedOrEncoded) {
    const Case cases[] = {
        {"T0-\xFF.md", "T0-" FFFD ".md", "T0-%FF.md"},
        // lone continuation bytes
        {"\x80", FFFD, "%80"},
        {"a\xBF\xBF"
         "b",
         "a" FFFD FFFD "b", "a%BF%BFb"},
        {"\xC3\xA9\xA9", "\xC3\xA9" FFFD, "\xC3\xA9%A9"},
        // sequences cut short, at the end and before another character
        {"x\xC3", "x" FFFD, "x%C3"},
        {"\xE2\x82", FFFD FFFD, "%E2%82"},
        {"\xF0\x9F\x98/", FFFD FFFD FFFD "/", "%F0%9F%98/"},
        {"\xE2\xE2\x82\xAC", FFFD "\xE2\x82\xAC", "%E2\xE2\x82\xAC"},
        // overlong forms
        {"\xC0\xAF", FFFD FFFD, "%C0%AF"},
        {"\xC1\xBF", FFFD FFFD, "%C1%BF"},
        {"\xE0\x80\xAF", FFFD FFFD FFFD, "%E0%80%AF"},
        {"\xE0\x9F\xBF", FFFD FFFD FFFD, "%E0%9F%BF"},
        {"\xF0\x8F\xBF\xBF", FFFD FFFD FFFD FFFD, "%F0%8F%BF%BF"},
        // surrogates
        {"\xED\xA0\x80", FFFD FFFD FFFD, "%ED%A0%80"},
        {"\xED\xBF\xBF", FFFD FFFD FFFD, "%ED%BF%BF"},
        // beyond U+10FFFF, and bytes above 0xF4
        {"\xF4\x90\x80\x80", FFFD FFFD FFFD FFFD, "%F4%90%80%80"},
        {"\xF5\x80\x80\x80", FFFD FFFD FFFD FFFD, "%F5%80%80%80"},
        {"\xF8\xFE\xFF", FFFD FFFD FFFD, "%F8%FE%FF"},
        // a percent sign and a blank stay as they are beside an encoded byte
        {"100% \xFF", "100% " FFFD, "100% %FF"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mendUtf8(c.text, StrayByte::Replaced), c.replaced) << testing::PrintToString(c);
        EXPECT_EQ(mendUtf8(c.text, StrayByte::PercentEncoded), c.encoded) << testing::PrintToString(c);
    }
}
