/*
 * Pins the UTF-8 bytes of the emoji constants listed here, four bytes each, and checks that
 * fromCodePoint() turns an ASCII character into a single byte.
 */
#include "util/Emoji.hpp"

#include <gtest/gtest.h>

using util::Emoji;

TEST(Emoji, EachConstantIsOneCodePointInFourBytes) {
    EXPECT_EQ(Emoji::ARCHIVED, "\xF0\x9F\x93\xA6");
    EXPECT_EQ(Emoji::SPEAKING_HEAD, "\xF0\x9F\x97\xA3");  // no U+FE0F after it
    EXPECT_EQ(Emoji::ARTIST_PALETTE, "\xF0\x9F\x8E\xA8");
    EXPECT_EQ(Emoji::LIGHT_BULB, "\xF0\x9F\x92\xA1");
    EXPECT_EQ(Emoji::BOMB, "\xF0\x9F\x92\xA3");
    EXPECT_EQ(Emoji::THINKING, "\xF0\x9F\xA4\x94");
    EXPECT_EQ(Emoji::BRAIN, "\xF0\x9F\xA7\xA0");
    EXPECT_EQ(Emoji::fromCodePoint(U'A'), "A");
}
