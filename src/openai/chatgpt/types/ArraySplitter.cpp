#include "openai/chatgpt/types/ArraySplitter.hpp"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace openai::chatgpt::types {

namespace {

bool isWhitespace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// The first quote or backslash at or after at.
std::size_t stringEnd(std::string_view s, std::size_t at) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    // The subtraction needs at to be no greater than the size, or it would wrap around. Fewer than
    // 16 remaining bytes are left to the plain loop.
    while (s.size() - at >= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + at));
        int mask = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)));
        // The mask has one bit per byte, lowest first, so its trailing zeros count the bytes
        // before the hit: binary 1000 means at + 3.
        if (mask != 0) return at + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        at += 16;
    }
#endif
    while (at < s.size() && s[at] != '"' && s[at] != '\\') ++at;
    return at;
}

// The first quote or bracket at or after at.
std::size_t structureAt(std::string_view s, std::size_t at) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i openBrace = _mm_set1_epi8('{');
    const __m128i closeBrace = _mm_set1_epi8('}');
    const __m128i openBracket = _mm_set1_epi8('[');
    const __m128i closeBracket = _mm_set1_epi8(']');
    // Works like stringEnd with five characters to look for. It must run only outside strings,
    // where brackets have a structural meaning.
    while (s.size() - at >= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + at));
        __m128i hit = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, openBrace)),
            _mm_or_si128(_mm_cmpeq_epi8(v, closeBrace),
                         _mm_or_si128(_mm_cmpeq_epi8(v, openBracket), _mm_cmpeq_epi8(v, closeBracket))));
        int mask = _mm_movemask_epi8(hit);
        if (mask != 0) return at + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        at += 16;
    }
#endif
    while (at < s.size()) {
        const char c = s[at];
        if (c == '"' || c == '{' || c == '}' || c == '[' || c == ']') return at;
        ++at;
    }
    return at;
}

}  // namespace

bool ArraySplitter::startElement(char c) {
    if (c == '{') {
        _stage = Stage::Element;
        _text.clear();
        _depth = 0;
        _inString = false;
        _escaped = false;
        return true;
    }
    if (c == 'n') {
        _stage = Stage::Null;
        _nullMatched = 0;
        return true;
    }
    _stage = Stage::Refused;
    return false;
}

#if defined(__SSE2__)
namespace {

constexpr std::size_t BLOCK = 64;

// Where in a block of 64 bytes the quotes, backslashes and brackets are, a bit for each byte.
struct BlockClasses {
    std::uint64_t quotes = 0;
    std::uint64_t backslashes = 0;
    std::uint64_t opens = 0;
    std::uint64_t closes = 0;

    explicit BlockClasses(const char* block) {
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i backslash = _mm_set1_epi8('\\');
        // "{" and "[" differ only in the bit 0x20, as do "}" and "]".
        const __m128i caseBit = _mm_set1_epi8(0x20);
        const __m128i open = _mm_set1_epi8('{');
        const __m128i close = _mm_set1_epi8('}');
        for (unsigned part = 0; part < 4; ++part) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * part));
            const __m128i folded = _mm_or_si128(v, caseBit);
            const unsigned shift = 16 * part;
            quotes |= bits(_mm_cmpeq_epi8(v, quote)) << shift;
            backslashes |= bits(_mm_cmpeq_epi8(v, backslash)) << shift;
            opens |= bits(_mm_cmpeq_epi8(folded, open)) << shift;
            closes |= bits(_mm_cmpeq_epi8(folded, close)) << shift;
        }
    }

private:
    static std::uint64_t bits(__m128i matches) {
        return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(matches)));
    }
};

// Each bit the parity of the bits up to and including it: set from an opening quote on, clear
// from the closing quote on.
std::uint64_t prefixXor(std::uint64_t bits) {
    bits ^= bits << 1;
    bits ^= bits << 2;
    bits ^= bits << 4;
    bits ^= bits << 8;
    bits ^= bits << 16;
    bits ^= bits << 32;
    return bits;
}

}  // namespace

// Reads a whole block at once: the characters that backslashes escape, from them the extent
// of strings, and the brackets outside strings. A backslash outside a string is left to the
// character-wise reading (false, nothing changed), so that both agree on every text.
bool ArraySplitter::elementBlock(const char* block, std::size_t& end) {
    const BlockClasses classes(block);
    // Runs of backslashes escape every second character from their start; a run of odd
    // length escapes the character after it. Adding the runs' odd starts to the runs
    // carries through each run and so tells its parity; the carry out of the block's last
    // bit is a run that goes on into the next block. This way of finding escaped characters
    // is simdjson's (Langdale and Lemire, "Parsing Gigabytes of JSON per Second", 2019).
    const std::uint64_t carriedIn = _escaped ? 1 : 0;
    const std::uint64_t backslashes = classes.backslashes & ~carriedIn;
    const std::uint64_t followsBackslash = backslashes << 1 | carriedIn;
    constexpr std::uint64_t EVEN = 0x5555555555555555ULL;
    const std::uint64_t oddStarts = backslashes & ~EVEN & ~followsBackslash;
    std::uint64_t evenRuns = 0;
    const bool carriedOut = __builtin_add_overflow(oddStarts, backslashes, &evenRuns);
    const std::uint64_t escaped = (EVEN ^ (evenRuns << 1)) & followsBackslash;

    const std::uint64_t inString = prefixXor(classes.quotes & ~escaped) ^ (_inString ? ~0ULL : 0);
    if ((classes.backslashes & ~inString) != 0) return false;

    const std::uint64_t opens = classes.opens & ~inString;
    std::uint64_t brackets = (classes.opens | classes.closes) & ~inString;
    std::size_t depth = _depth;
    while (brackets != 0) {
        const unsigned at = static_cast<unsigned>(__builtin_ctzll(brackets));
        if ((opens >> at & 1) != 0) {
            ++depth;
        } else if (--depth == 0) {
            _depth = 0;
            end = at + 1;
            return true;
        }
        brackets &= brackets - 1;
    }
    _depth = depth;
    _inString = (inString >> 63) != 0;
    _escaped = carriedOut;
    end = BLOCK;
    return true;
}
#endif

void ArraySplitter::handOn(std::string_view piece, std::size_t copied, std::size_t end) {
    Element element;
    element.index = _index;
    if (_text.empty()) {
        element.inPiece = piece.substr(copied, end - copied);
    } else {
        _text.append(piece.substr(copied, end - copied));
        element.spanned = std::move(_text);
        _text = std::string();
    }
    _each(std::move(element));
    _stage = Stage::AfterElement;
}

// Copies the element's text from at on; returns where it stopped (at the end of the piece,
// or just after the element).
std::size_t ArraySplitter::elementText(std::string_view piece, std::size_t at) {
    const std::size_t copied = at;
    while (at < piece.size()) {
        // Whole blocks where they can be read so; the rest a character at a time.
        std::string_view part = piece;
#if defined(__SSE2__)
        if (piece.size() - at >= BLOCK) {
            std::size_t end = 0;
            if (elementBlock(piece.data() + at, end)) {
                at += end;
                if (_depth == 0) {
                    handOn(piece, copied, at);
                    return at;
                }
                continue;
            }
            part = piece.substr(0, at + BLOCK);
        }
#endif
        while (at < part.size()) {
            if (_escaped) {
                _escaped = false;
                ++at;
                continue;
            }
            if (_inString) {
                at = stringEnd(part, at);
                if (at == part.size()) break;
                if (part[at] == '\\') _escaped = true;
                else _inString = false;
                ++at;
                continue;
            }
            at = structureAt(part, at);
            if (at == part.size()) break;
            const char c = part[at++];
            if (c == '"') {
                _inString = true;
            } else if (c == '{' || c == '[') {
                ++_depth;
            } else if (--_depth == 0) {
                handOn(piece, copied, at);
                return at;
            }
        }
    }
    _text.append(piece.substr(copied, at - copied));
    return at;
}

bool ArraySplitter::feed(std::string_view piece) {
    std::size_t at = 0;
    while (at < piece.size()) {
        // These stages come before the white-space skip, because blanks inside an object belong to
        // its text and blanks inside null are an error.
        switch (_stage) {
            case Stage::Closed:
                // Whatever follows the closing bracket is ignored, in this piece and in later
                // ones.
                return true;
            case Stage::Refused:
                return false;
            case Stage::Element:
                at = elementText(piece, at);
                continue;
            case Stage::Null: {
                static constexpr std::string_view NULL_WORD = "null";
                // The count of matched letters survives between calls, so "nu" and "ll" in two
                // pieces still make one null.
                if (piece[at] != NULL_WORD[_nullMatched]) {
                    _stage = Stage::Refused;
                    return false;
                }
                ++at;
                if (++_nullMatched == NULL_WORD.size()) _stage = Stage::AfterElement;
                continue;
            }
            default:
                break;
        }
        const char c = piece[at];
        if (isWhitespace(c)) {
            ++at;
            continue;
        }
        switch (_stage) {
            case Stage::BeforeArray:
                if (c != '[') {
                    _stage = Stage::Refused;
                    return false;
                }
                _stage = Stage::FirstElement;
                ++at;
                break;
            case Stage::FirstElement:
                // Only here may the array close without an element: [] is accepted, while the
                // bracket in [{},] meets AfterComma and is refused.
                if (c == ']') {
                    _stage = Stage::Closed;
                    return true;
                }
                if (!startElement(c)) return false;
                break;
            case Stage::AfterElement:
                ++at;
                if (c == ']') {
                    _stage = Stage::Closed;
                    return true;
                }
                if (c != ',') {
                    _stage = Stage::Refused;
                    return false;
                }
                // Commas drive the index, so in [null,{}] the object gets index 1.
                ++_index;
                _stage = Stage::AfterComma;
                break;
            case Stage::AfterComma:
                if (!startElement(c)) return false;
                break;
            default:
                break;
        }
    }
    // True means only that nothing has been refused so far; the array may still be open.
    return _stage != Stage::Refused;
}

}  // namespace openai::chatgpt::types
