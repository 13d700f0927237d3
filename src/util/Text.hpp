#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace util::text {

// Removes leading and trailing characters whose code is U+0020 or below.
std::string_view trim(std::string_view s);

// Orders texts by their UTF-16 code units, lexicographically, a proper prefix first.
// Negative, zero or positive.
int compareUtf16(std::string_view a, std::string_view b);

// Compares character by character through the simple upper- and lower-case mappings.
bool equalsIgnoreCase(std::string_view a, std::string_view b);

// Lower-cases through the simple mappings, whatever the user's locale.
std::string toLowerCase(std::string_view s);

// Replaces every occurrence of `from` (not empty), scanning left to right.
std::string replaceAll(std::string_view s, std::string_view from, std::string_view to);

// Whether the text holds nothing but white space, as the platform's character tests know
// it: the blank, the ASCII controls from tab to carriage return and from U+001C to U+001F,
// and the Unicode space, line and paragraph separators except the no-break spaces. An empty
// text is blank; a byte that starts no valid UTF-8 sequence is not white space.
bool isBlank(std::string_view s);

// Decodes one code point of UTF-8 at pos and advances pos; a byte that starts no valid
// sequence decodes as U+FFFD and advances by one.
char32_t decodeUtf8(std::string_view s, std::size_t& pos);
void appendUtf8(std::string& out, char32_t cp);

// The number of UTF-16 code units of a UTF-8 text.
std::size_t utf16Length(std::string_view s);

}  // namespace util::text
