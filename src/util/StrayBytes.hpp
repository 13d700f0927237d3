#pragma once

#include <string>
#include <string_view>

namespace util::text {

// How a byte that belongs to no well-formed UTF-8 sequence is written. File names need not
// be UTF-8, but the text we write must be, or our own next run refuses to read it.
enum class StrayByte {
    Replaced,        // as U+FFFD, where the name is only shown
    PercentEncoded,  // as "%" and two upper-case hex digits, where it must still name the file
};

// The text with each stray byte written as asked. Well-formed UTF-8 comes back byte for byte,
// a "%" of its own included.
std::string mendUtf8(std::string_view text, StrayByte as);

}  // namespace util::text
