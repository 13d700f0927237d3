/*
 * Cuts a JSON array that arrives in pieces into its elements without parsing their contents. feed
 * moves through the stages and leaves an object's text to elementText, which passes each finished
 * object to _each. Stage, depth and string state live in members, so a piece may end at any byte,
 * even within an escape or the word null. Elements must be objects or null; a null is counted in
 * the index but not passed on.
 */
#include "openai/chatgpt/types/ArraySplitter.hpp"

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

// Only sets the state and does not consume c. The next turn of feed sees the same character again,
// so the opening brace is copied and counted, and the n is matched as part of null.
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

// Copies the element's text from at on; returns where it stopped (at the end of the piece,
// or just after the element).
std::size_t ArraySplitter::elementText(std::string_view piece, std::size_t at) {
    // Marks where this piece's part of the element begins; it is copied only if the element runs
    // on into another piece.
    std::size_t copied = at;
    while (at < piece.size()) {
        if (_escaped) {
            _escaped = false;
            ++at;
            continue;
        }
        if (_inString) {
            at = stringEnd(piece, at);
            if (at == piece.size()) break;
            if (piece[at] == '\\') _escaped = true;
            else _inString = false;
            ++at;
            continue;
        }
        at = structureAt(piece, at);
        if (at == piece.size()) break;
        const char c = piece[at++];
        if (c == '"') {
            _inString = true;
        } else if (c == '{' || c == '[') {
            // Both kinds of bracket share one count: {"a":[1]} goes through 1, 2, 1 and 0, and the
            // element ends at the last brace.
            ++_depth;
        } else if (--_depth == 0) {
            Element element;
            element.index = _index;
            // Empty means that the element began in this piece: one carried over has at least its
            // opening brace in _text.
            if (_text.empty()) {
                element.inPiece = piece.substr(copied, at - copied);
            } else {
                _text.append(piece.substr(copied, at - copied));
                element.spanned = std::move(_text);
                _text = std::string();
            }
            // The callback runs while the stage is still Element, so it must not feed this same
            // splitter.
            _each(std::move(element));
            _stage = Stage::AfterElement;
            return at;
        }
    }
    // The piece ended within the element, so its part is saved before the caller's buffer goes
    // away.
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
