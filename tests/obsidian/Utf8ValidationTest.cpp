/*
 * Checks the UTF-8 scan, which returns the offset of the first ill-formed sequence, or npos when
 * the whole text is well formed. One table holds valid texts at the edges of the permitted ranges,
 * the other holds broken ones with their offsets.
 */
#include "obsidian/Utf8Validation.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using obsidian::firstInvalidUtf8;

// The edges are U+10FFFF (F4 8F BF BF), the highest code point, and U+D7FF and U+E000 on either
// side of the surrogates. The last text puts a two-byte character right after eight ASCII bytes.
TEST(Utf8ValidationTest, AcceptsWellFormedText) {
    const std::vector<std::string> valid = {"",
                                            "plain ASCII text that is longer than one word of eight bytes",
                                            "\u00E9\u20AC\U0001F389",
                                            "\x7F",
                                            "\xF4\x8F\xBF\xBF",
                                            "\xED\x9F\xBF",
                                            "\xEE\x80\x80",
                                            "12345678\xC3\xA9"};
    for (const auto& text : valid) {
        SCOPED_TRACE(text);
        EXPECT_EQ(firstInvalidUtf8(text), std::string::npos);
    }
}

// The offset is that of the lead byte, not of the byte that breaks the sequence: "ab\xC3(" gives
// 2, not 3. In the last case two, two and three bytes are valid, so the cut-off character starts
// at 7.
TEST(Utf8ValidationTest, FindsTheFirstBadByte) {
    const std::vector<std::pair<std::string, std::size_t>> invalid = {
        {"\x80", 0},              // lone continuation byte
        {"ab\xC3", 2},            // cut off at the end
        {"ab\xC3(", 2},           // continuation missing
        {"\xC0\x80", 0},          // overlong NUL
        {"\xC1\xBF", 0},          // overlong
        {"\xE0\x80\x80", 0},      // overlong three bytes
        {"\xE2\x82", 0},          // cut off
        {"\xED\xA0\x80", 0},      // surrogate
        {"\xF0\x80\x80\x80", 0},  // overlong four bytes
        {"\xF4\x90\x80\x80", 0},  // beyond U+10FFFF
        {"\xF5\x80\x80\x80", 0},
        {"\xFF", 0},
        {"abcdefgh\xE2\x28\xA1", 8},  // past the fast ASCII stretch
        {"\xC3\xA9\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E", 7},
    };
    for (const auto& [text, offset] : invalid) {
        SCOPED_TRACE(offset);
        EXPECT_EQ(firstInvalidUtf8(text), offset);
    }
}
