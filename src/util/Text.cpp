/*
 * Helpers for UTF-8 text that may contain invalid bytes. Where characters matter, the functions
 * step through the text with decodeUtf8(), which turns a bad byte into U+FFFD and still moves on,
 * so their loops end on any input. Case mapping goes one code point at a time through a fixed
 * locale, while trim() and replaceAll() look at bytes only.
 */
#include "util/Text.hpp"

#include <locale.h>
#include <wctype.h>

namespace util::text {

namespace {

locale_t unicodeLocale() {
    // Created on the first call and kept for the life of the process. If the locale cannot be
    // created this stays null, and upper() and lower() then leave characters beyond ASCII
    // unchanged.
    static locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

char32_t upper(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 32 : c;
    locale_t l = unicodeLocale();
    return l ? static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), l)) : c;
}

char32_t lower(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    locale_t l = unicodeLocale();
    return l ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), l)) : c;
}

// The first UTF-16 code unit of a code point, and the second (0 for a single unit).
std::uint32_t firstUnit(char32_t cp) { return cp >= 0x10000 ? 0xD800 + ((cp - 0x10000) >> 10) : cp; }

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

bool isWhitespace(char32_t c) {
    if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0d) || (c >= 0x1c && c <= 0x1f);
    // The range breaks at U+2007, which is a no-break space; U+00A0 and U+202F are not listed
    // either.
    return c == 0x1680 || (c >= 0x2000 && c <= 0x2006) || (c >= 0x2008 && c <= 0x200a) || c == 0x2028 ||
           c == 0x2029 || c == 0x205f || c == 0x3000;
}

}  // namespace

std::string_view trim(std::string_view s) {
    std::size_t begin = 0;
    std::size_t end = s.size();
    while (begin < end && static_cast<unsigned char>(s[begin]) <= 0x20) ++begin;
    while (end > begin && static_cast<unsigned char>(s[end - 1]) <= 0x20) --end;
    return s.substr(begin, end - begin);
}

std::string replaceAll(std::string_view s, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(s.size());
    std::size_t pos = 0;
    // The search resumes behind each match in the source, so inserted text is never searched:
    // replacing "aa" by "b" in "aaa" gives "ba". An empty `from` would match without advancing and
    // loop forever.
    for (std::size_t hit; (hit = s.find(from, pos)) != std::string_view::npos; pos = hit + from.size()) {
        out.append(s.substr(pos, hit - pos)).append(to);
    }
    out.append(s.substr(pos));
    return out;
}

bool isBlank(std::string_view s) {
    std::size_t pos = 0;
    while (pos < s.size()) {
        const auto byte = static_cast<unsigned char>(s[pos]);
        if (byte < 0x80) {
            if (!isWhitespace(byte)) return false;
            ++pos;
        } else if (!isWhitespace(decodeUtf8(s, pos))) {
            return false;
        }
    }
    return true;
}

// The caller must pass a pos below s.size(), since the first byte is read unchecked.
char32_t decodeUtf8(std::string_view s, std::size_t& pos) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    unsigned char c = byte(pos);
    if (c < 0x80) {
        ++pos;
        return c;
    }
    int length = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    // C0 and C1 could only start overlong forms, and bytes above F4 only code points past
    // U+10FFFF, so they keep length 0, as does a stray continuation byte.
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
        cp = c & 0x1F;
        minimum = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        cp = c & 0x0F;
        minimum = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        cp = c & 0x07;
        minimum = 0x10000;
    }
    if (length == 0 || pos + length > s.size()) {
        ++pos;
        return 0xFFFD;
    }
    for (int i = 1; i < length; ++i) {
        unsigned char next = byte(pos + i);
        if (!isContinuation(next)) {
            // Only the lead byte is skipped, so the byte that broke the sequence is decoded
            // afresh: E2 41 42 gives U+FFFD, "A", "B".
            ++pos;
            return 0xFFFD;
        }
        cp = (cp << 6) | (next & 0x3F);
    }
    // `minimum` is the smallest code point that needs this many bytes, so E0 80 80, which yields
    // 0, is rejected as overlong. Surrogates have no valid UTF-8 form.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return 0xFFFD;
    }
    pos += length;
    return cp;
}

// Does not check its argument, so surrogates and values above U+10FFFF must not be passed. U+20AC
// takes the third branch and becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Byte order agrees with UTF-16 order except where surrogates are involved: U+1F600 starts with
// the unit D83D and so sorts before U+FF01, although its first byte F0 is greater than EF.
int compareUtf16(std::string_view a, std::string_view b) {
    std::size_t n = a.size() < b.size() ? a.size() : b.size();
    std::size_t i = 0;
    while (i < n && a[i] == b[i]) ++i;
    if (i == a.size() || i == b.size()) {
        if (a.size() == b.size()) return 0;
        return a.size() < b.size() ? -1 : 1;
    }
    // Back up to the start of the code point that differs.
    while (i > 0 && isContinuation(static_cast<unsigned char>(a[i]))) --i;
    std::size_t pa = i;
    std::size_t pb = i;
    char32_t ca = decodeUtf8(a, pa);
    char32_t cb = decodeUtf8(b, pb);
    std::uint32_t ua = firstUnit(ca);
    std::uint32_t ub = firstUnit(cb);
    if (ua != ub) return ua < ub ? -1 : 1;
    // Same high surrogate: the low surrogates order like the code points.
    if (ca != cb) return ca < cb ? -1 : 1;
    // Equal decodings of unequal bytes (invalid sequences): fall back to the bytes.
    return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    std::size_t pa = 0;
    std::size_t pb = 0;
    while (pa < a.size() && pb < b.size()) {
        char32_t ca = decodeUtf8(a, pa);
        char32_t cb = decodeUtf8(b, pb);
        if (ca == cb) continue;
        char32_t ua = upper(ca);
        char32_t ub = upper(cb);
        if (ua == ub) continue;
        // Some pairs meet only in lower case: the Kelvin sign U+212A has no other upper case, but
        // it lowers to "k" just as "K" does. Mappings to several characters are not covered, so
        // "ß" does not equal "ss".
        if (lower(ua) == lower(ub)) continue;
        return false;
    }
    return pa == a.size() && pb == b.size();
}

std::string toLowerCase(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t pos = 0;
    while (pos < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[pos]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(lower(c)));
            ++pos;
            continue;
        }
        appendUtf8(out, lower(decodeUtf8(s, pos)));
    }
    return out;
}

// "a" followed by U+1F600 takes five bytes and counts as 3 units.
std::size_t utf16Length(std::string_view s) {
    std::size_t units = 0;
    std::size_t pos = 0;
    while (pos < s.size()) units += decodeUtf8(s, pos) >= 0x10000 ? 2 : 1;
    return units;
}

}  // namespace util::text
