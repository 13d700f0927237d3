#pragma once

#include <string>

#include "util/Text.hpp"

namespace util {

// The emoji that notes show in front of special lines: one code point each, with no
// variation selector.
class Emoji {
public:
    Emoji() = delete;

    // The UTF-8 text of one code point.
    static std::string fromCodePoint(char32_t codePoint) {
        std::string text;
        text::appendUtf8(text, codePoint);
        return text;
    }

    static inline const std::string ARTIST_PALETTE = fromCodePoint(0x1F3A8);
    static inline const std::string LIGHT_BULB = fromCodePoint(0x1F4A1);
    static inline const std::string BOMB = fromCodePoint(0x1F4A3);
    static inline const std::string ARCHIVED = fromCodePoint(0x1F4E6);
    static inline const std::string THINKING = fromCodePoint(0x1F914);
    static inline const std::string BRAIN = fromCodePoint(0x1F9E0);
    static inline const std::string SPEAKING_HEAD = fromCodePoint(0x1F5E3);
};

}  // namespace util
