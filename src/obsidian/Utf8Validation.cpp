/*
 * Finds the first malformed UTF-8 sequence in one walk from lead byte to lead byte. The lead byte
 * sets the sequence's length and the range of its second byte, which is where overlong forms,
 * surrogates and too large code points are caught.
 */
#include "obsidian/Utf8Validation.hpp"

#include <cstdint>
#include <cstring>

namespace obsidian {

std::size_t firstInvalidUtf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        // Notes are mostly ASCII: skip eight such bytes at a time.
        if (i + 8 <= size) {
            std::uint64_t word;
            // Copying avoids an unaligned read, and the mask tests every byte's top bit, so byte
            // order does not matter.
            std::memcpy(&word, bytes + i, sizeof word);
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        unsigned char lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned char low = 0x80;  // bounds of the second byte
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;   // overlong
            if (lead == 0xED) high = 0x9F;  // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;   // overlong
            if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
        } else {
            // Bytes 80 to BF can't lead, C0 and C1 would be overlong, and F5 upwards exceeds the
            // range.
            return i;
        }
        // The length is tested first, so a sequence cut off by the end is never read past it.
        if (i + length > size || bytes[i + 1] < low || bytes[i + 1] > high) return i;
        for (std::size_t k = 2; k < length; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80) return i;
        }
        i += length;
    }
    return std::string_view::npos;
}

}  // namespace obsidian
