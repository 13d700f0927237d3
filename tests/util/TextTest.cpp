#include "util/Text.hpp"

#include <gtest/gtest.h>

using namespace util::text;

TEST(Text, TrimRemovesBlanksAndControlCharactersOnly) {
    EXPECT_EQ(trim(" \t\n Plans \r\x01"), "Plans");
    EXPECT_EQ(trim("\xC2\xA0x\xC2\xA0"), "\xC2\xA0x\xC2\xA0");  // no-break space stays
    EXPECT_EQ(trim("   "), "");
}

TEST(Text, OrdersByUtf16CodeUnits) {
    EXPECT_LT(compareUtf16("Zebra", "apple"), 0);
    EXPECT_LT(compareUtf16("ab", "abc"), 0);
    EXPECT_EQ(compareUtf16("abc", "abc"), 0);
    // U+1F600 is a surrogate pair and sorts below U+E000 and U+FFFD.
    EXPECT_LT(compareUtf16("\xF0\x9F\x98\x80", "\xEE\x80\x80"), 0);
    EXPECT_GT(compareUtf16("\xEF\xBF\xBD", "\xF0\x9F\x98\x80"), 0);
    EXPECT_LT(compareUtf16("\xC3\xA9", "\xE4\xB8\x80"), 0);
}

TEST(Text, IgnoresCaseThroughSimpleMappings) {
    EXPECT_TRUE(equalsIgnoreCase("NEW CHAT", "New Chat"));
    EXPECT_TRUE(equalsIgnoreCase("\xC5\xBFystem", "system"));  // long s upper-cases to S
    EXPECT_TRUE(equalsIgnoreCase("\xE2\x84\xAA", "k"));        // Kelvin sign
    EXPECT_FALSE(equalsIgnoreCase("user", "users"));
    EXPECT_EQ(toLowerCase("\xC3\x89t\xC3\xA9 ABC"), "\xC3\xA9t\xC3\xA9 abc");
}

TEST(Text, DecodesInvalidUtf8AsReplacement) {
    std::string s = "a\xFF\xE2\x82";
    std::size_t pos = 1;
    EXPECT_EQ(decodeUtf8(s, pos), U'\uFFFD');
    EXPECT_EQ(pos, 2u);
    EXPECT_EQ(utf16Length("a\xF0\x9F\x98\x80"), 3u);
}

TEST(Text, BlankMeansOnlyWhiteSpace) {
    struct Case {
        const char* text;
        bool blank;
    };
    const Case cases[] = {
        {"", true},
        {" \t\n\v\f\r", true},
        {"\x1c\x1d\x1e\x1f", true},
        // U+1680, U+2000, U+2006, U+2008, U+200A
        {"\xE1\x9A\x80\xE2\x80\x80\xE2\x80\x86\xE2\x80\x88\xE2\x80\x8A", true},
        {"\xE2\x80\xA8\xE2\x80\xA9\xE2\x81\x9F\xE3\x80\x80", true},  // U+2028, U+2029, U+205F, U+3000
        {" x ", false},
        {"\x01", false},
        {"\x85", false},      // a lone byte, not NEL
        {"\xC2\x85", false},  // NEL
        {"\xC2\xA0", false},  // no-break spaces
        {"\xE2\x80\x87", false},
        {"\xE2\x80\xAF", false},
        {"\xE2\x80\x8B", false},  // zero width space
        {" \xE2\x80", false},     // a sequence cut short
    };
    for (const auto& c : cases) EXPECT_EQ(isBlank(c.text), c.blank) << testing::PrintToString(c.text);
}
