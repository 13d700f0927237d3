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
