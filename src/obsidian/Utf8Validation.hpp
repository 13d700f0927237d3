#pragma once

#include <cstddef>
#include <string_view>

namespace obsidian {

// The offset of the first byte that starts no well-formed UTF-8 sequence (overlong forms,
// surrogates, code points above U+10FFFF and cut-off sequences included), or npos when the
// whole text is valid.
std::size_t firstInvalidUtf8(std::string_view text);

}  // namespace obsidian
