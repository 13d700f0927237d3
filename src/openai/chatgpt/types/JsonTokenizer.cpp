/*
 * Reads JSON in one forward pass, value by value, from a chunked byte source or from a text
 * already in memory. The caller looks with peek(), which takes nothing but white space, and then
 * reads, enters or skips that value; inside an object or array it calls nextMember() or
 * nextElement() before each value until the call returns false. The bytes from _p to _end are
 * loaded but not yet read. The stack of levels records where in the document the reader stands,
 * and gives failures their JSON path.
 */
#include "openai/chatgpt/types/JsonTokenizer.hpp"

#include <fmt/format.h>
#include <locale.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "openai/chatgpt/types/JsonBindingError.hpp"
#include "openai/chatgpt/types/MalformedJsonError.hpp"
#include "util/Text.hpp"

namespace openai::chatgpt::types {

namespace {

constexpr std::size_t CHUNK_SIZE = 256 * 1024;
constexpr std::string_view REPLACEMENT_CHARACTER = "\xEF\xBF\xBD";

bool isDigit(int c) { return c >= '0' && c <= '9'; }

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string describeByte(int c) {
    if (c < 0) return "the end of the document";
    if (c > 0x20 && c < 0x7F) return fmt::format("\"{}\"", static_cast<char>(c));
    return fmt::format("byte 0x{:02X}", c);
}

// The first byte at or after p that ends a run of plain string text: a quote, a backslash,
// a control character or a byte of 0x80 or above (which needs checking as UTF-8).
const char* scanPlainText(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i space = _mm_set1_epi8(0x20);
    // Takes full blocks of 16 bytes and leaves the rest to the loop below, so nothing past end is
    // read.
    while (end - p >= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // A signed comparison catches the control characters and the bytes of 0x80 and above.
        __m128i hit = _mm_or_si128(_mm_cmplt_epi8(v, space),
                                   _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)));
        // One bit per byte, the lowest for the first: in a mask of 0x28 the lowest set bit is bit
        // 3, so the run ends at p + 3.
        int mask = _mm_movemask_epi8(hit);
        if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    while (p < end) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) return p;
        ++p;
    }
    return end;
}

// The same for string text that is read past: bytes of 0x80 and above need no check there.
const char* scanSkippedText(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i lastControl = _mm_set1_epi8(0x1F);
    while (end - p >= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Marks the bytes up to 0x1F: the unsigned maximum of 0x0A and 0x1F is 0x1F, but that of
        // 0xC3 and 0x1F is 0xC3. A signed comparison would stop at 0xC3 as well.
        __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(v, lastControl), lastControl);
        __m128i hit =
            _mm_or_si128(control, _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)));
        int mask = _mm_movemask_epi8(hit);
        if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    while (p < end) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\' || c < 0x20) return p;
        ++p;
    }
    return end;
}

// Gives the reference _in something to refer to when the text is already in memory. One shared
// object will do, as it has no state.
util::ByteSource& noMoreInput() {
    struct Empty : util::ByteSource {
        std::size_t read(char*, std::size_t) override { return 0; }
    };
    static Empty empty;
    return empty;
}

// Made once and kept, so that strtod_l expects a point as the decimal sign whatever locale the
// process has set.
locale_t cLocale() {
    static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

}  // namespace

JsonTokenizer::JsonTokenizer(util::ByteSource& in)
    : _in(in), _buffer(std::make_unique<char[]>(CHUNK_SIZE)), _p(_buffer.get()), _end(_buffer.get()) {
    // Sized once, so that references to a level stay valid while deeper levels are entered.
    _levels.resize(MAX_DEPTH);
}

// Reads straight from the caller's text, which must outlive the tokenizer. With _eof set from the
// start, refill() and ensure() return before they touch the buffer, which is not allocated here.
JsonTokenizer::JsonTokenizer(std::string_view element, std::size_t index)
    : _in(noMoreInput()), _p(element.data()), _end(element.data() + element.size()), _eof(true) {
    _levels.resize(MAX_DEPTH);
    // Stands for the array around the element, so that paths begin with its index and the nesting
    // limit counts the array as it does in a whole document.
    Level& array = _levels[_depth++];
    array.isObject = false;
    array.started = true;
    array.atValue = true;
    array.index = index;
}

// --- input -------------------------------------------------------------------------------

bool JsonTokenizer::refill() {
    // For use only when _p has reached _end, as the new chunk overwrites the buffer.
    if (_eof) return false;
    char* base = _buffer.get();
    // Keeps _before at the number of document bytes that came before the buffer's start. The first
    // call adds 0, since the buffer is still empty.
    _before += static_cast<std::uint64_t>(_end - base);
    std::size_t count = _in.read(base, CHUNK_SIZE);
    _p = base;
    _end = base + count;
    if (count == 0) _eof = true;
    return count != 0;
}

// Makes at least count bytes readable in a row from _p, so that a short sequence cut by the end of
// a chunk can be read whole. Unread bytes may move to the front of the buffer, so pointers into it
// taken before the call no longer hold. After false, the bytes that are left stay readable.
bool JsonTokenizer::ensure(std::size_t count) {
    std::size_t have = static_cast<std::size_t>(_end - _p);
    if (have >= count) return true;
    if (_eof) return false;
    char* base = _buffer.get();
    std::memmove(base, _p, have);
    _before += static_cast<std::uint64_t>(_p - base);
    _p = base;
    while (have < count) {
        std::size_t read = _in.read(base + have, CHUNK_SIZE - have);
        if (read == 0) {
            _eof = true;
            break;
        }
        have += read;
    }
    _end = base + have;
    return have >= count;
}

// Takes the four blanks that JSON allows. At the end of the input it returns without failing, and
// the caller's next look at a byte finds the end.
void JsonTokenizer::skipWhitespaceSlowly() {
    for (;;) {
        while (_p < _end) {
            char c = *_p;
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return;
            ++_p;
        }
        if (!refill()) return;
    }
}

// --- structure ---------------------------------------------------------------------------

JsonTokenizer::Kind JsonTokenizer::peek() {
    skipWhitespace();
    int c = peekByte();
    switch (c) {
        case '{':
            return Kind::Object;
        case '[':
            return Kind::Array;
        case '"':
            return Kind::String;
        case 't':
            // The word is checked in full but not taken, so that peek() can be repeated and the
            // readers can step over its 4 or 5 bytes without checking again.
            expectLiteral("true");
            return Kind::True;
        case 'f':
            expectLiteral("false");
            return Kind::False;
        case 'n':
            expectLiteral("null");
            return Kind::Null;
        case '-':
            if (!ensure(2) || !isDigit(_p[1])) failMalformed("invalid number: no digit after \"-\"");
            return Kind::Number;
        default:
            if (isDigit(c)) return Kind::Number;
            failUnexpected("a value");
    }
}

// Only the word's own letters are compared, so [nullx] passes here and is refused when
// nextElement() finds "x" in place of a comma.
void JsonTokenizer::expectLiteral(std::string_view word) {
    if (!ensure(word.size()) || std::memcmp(_p, word.data(), word.size()) != 0)
        failMalformed(fmt::format("invalid word, expected \"{}\"", word));
}

void JsonTokenizer::pushLevel(bool isObject) {
    // Checked before a level is taken, so that _levels is not indexed past its end.
    if (_depth == MAX_DEPTH) failBinding(fmt::format("Nesting deeper than {} levels", MAX_DEPTH));
    Level& level = _levels[_depth++];
    level.isObject = isObject;
    level.started = false;
    level.atValue = false;
    level.index = 0;
    ++_p;
}

void JsonTokenizer::beginObject() {
    if (peek() != Kind::Object) throw std::logic_error("beginObject without an object");
    pushLevel(true);
}

void JsonTokenizer::beginArray() {
    if (peek() != Kind::Array) throw std::logic_error("beginArray without an array");
    pushLevel(false);
}

// The value of the member before must have been read or skipped. The closing brace is taken here
// and the level left, so after false the caller is back in the enclosing value.
bool JsonTokenizer::nextMember() {
    Level& level = _levels[_depth - 1];
    // A failure between members is then reported at the object, not at its last member.
    level.atValue = false;
    skipWhitespace();
    int c = peekByte();
    if (c == '}') {
        ++_p;
        --_depth;
        return false;
    }
    if (level.started) {
        if (c != ',') failUnexpected("\",\" or \"}\"");
        ++_p;
        skipWhitespace();
        if (peekByte() != '"') failUnexpected("a member name");
    } else {
        level.started = true;
        if (c != '"') failUnexpected("a member name or \"}\"");
    }
    ++_p;
    level.key.clear();
    readStringBody(level.key);
    // Set only once the name is complete, so that a path does not show half of one.
    level.atValue = true;
    skipWhitespace();
    if (peekByte() != ':') failUnexpected("\":\"");
    ++_p;
    return true;
}

bool JsonTokenizer::nextElement() {
    Level& level = _levels[_depth - 1];
    skipWhitespace();
    int c = peekByte();
    if (c == ']') {
        ++_p;
        --_depth;
        return false;
    }
    if (level.started) {
        level.atValue = false;
        if (c != ',') failUnexpected("\",\" or \"]\"");
        ++_p;
        // Raised only after a comma, so the first element has index 0. What follows the comma is
        // not checked here: for [1,] the call returns true and peek() then fails at $[1].
        ++level.index;
    } else {
        level.started = true;
    }
    level.atValue = true;
    return true;
}

// The text stays unchanged while the member's value is read, because deeper levels store their
// names elsewhere; the next nextMember() at this depth overwrites it.
const std::string& JsonTokenizer::key() const { return _levels[_depth - 1].key; }

// --- strings -----------------------------------------------------------------------------

void JsonTokenizer::readString(std::string& out) {
    if (peek() != Kind::String) throw std::logic_error("readString without a string");
    ++_p;
    out.clear();
    readStringBody(out);
}

// Starts after the opening quote, appends to out and takes the closing quote. Plain runs are
// copied whole, and the rest of the loop handles the byte that ended the run.
void JsonTokenizer::readStringBody(std::string& out) {
    for (;;) {
        const char* stop = scanPlainText(_p, _end);
        out.append(_p, stop);
        _p = stop;
        if (_p == _end) {
            // All bytes up to _end are in out by now, so the chunk can be replaced.
            if (!refill()) failMalformed("unterminated string");
            continue;
        }
        unsigned char c = static_cast<unsigned char>(*_p);
        if (c == '"') {
            ++_p;
            return;
        }
        if (c == '\\') {
            readEscape(out);
        } else if (c < 0x20) {
            failMalformed(fmt::format("control character U+{:04X} in a string", c));
        } else {
            readNonAscii(out);
        }
    }
}

// Needs four readable bytes. Returns 0x10000, which is above what four digits can give, when one
// of them is not a hex digit.
unsigned JsonTokenizer::readHex4(const char* at) {
    unsigned value = 0;
    for (int i = 0; i < 4; ++i) {
        int digit = hexDigit(at[i]);
        if (digit < 0) return 0x10000;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return value;
}

void JsonTokenizer::readEscape(std::string& out) {
    if (!ensure(2)) failMalformed("unterminated string");
    char e = _p[1];
    char simple = 0;
    switch (e) {
        case '"':
            simple = '"';
            break;
        case '\\':
            simple = '\\';
            break;
        case '/':
            simple = '/';
            break;
        case 'b':
            simple = '\b';
            break;
        case 'f':
            simple = '\f';
            break;
        case 'n':
            simple = '\n';
            break;
        case 'r':
            simple = '\r';
            break;
        case 't':
            simple = '\t';
            break;
        case 'u':
            break;
        default:
            failMalformed(fmt::format("invalid escape sequence: backslash followed by {}",
                                      describeByte(static_cast<unsigned char>(e))));
    }
    if (simple != 0) {
        out.push_back(simple);
        _p += 2;
        return;
    }
    if (!ensure(6)) failMalformed("unterminated string");
    unsigned cp = readHex4(_p + 2);
    if (cp > 0xFFFF) failMalformed("invalid escape sequence: \"\\u\" not followed by four hex digits");
    _p += 6;
    if (cp >= 0xD800 && cp <= 0xDBFF) {
        // Looks ahead only as far as an escape that has begun: the string goes on until its quote.
        unsigned low = 0;
        if (peekByte() == '\\' && ensure(2) && _p[1] == 'u' && ensure(6)) low = readHex4(_p + 2);
        if (low >= 0xDC00 && low <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            _p += 6;
        } else {
            // Broken emoji of real exports: a high surrogate without its low half.
            cp = 0xFFFD;
        }
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
        cp = 0xFFFD;
    }
    util::text::appendUtf8(out, cp);
}

void JsonTokenizer::readNonAscii(std::string& out) {
    // One replacement character per maximal ill-formed subsequence.
    do {
        unsigned char lead = static_cast<unsigned char>(*_p);
        std::size_t length = 0;
        // The second byte has a narrower range after some leads: the full range would let in
        // overlong forms after 0xE0 and 0xF0, surrogates after 0xED and values above U+10FFFF
        // after 0xF4.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            out.append(REPLACEMENT_CHARACTER);
            ++_p;
            // Goes to the loop's condition, not to its start, so the end of the chunk is checked
            // before the next byte is read.
            continue;
        }
        // The result is not needed: if the input ends inside the sequence, the count of available
        // bytes below makes it ill-formed. The call must come before s is taken, since it may move
        // the bytes.
        if (static_cast<std::size_t>(_end - _p) < length) ensure(length);
        const unsigned char* s = reinterpret_cast<const unsigned char*>(_p);
        std::size_t available = static_cast<std::size_t>(_end - _p);
        std::size_t valid = 1;
        while (valid < length && valid < available) {
            unsigned char b = s[valid];
            bool ok = valid == 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
            if (!ok) break;
            ++valid;
        }
        if (valid == length) out.append(_p, length);
        else out.append(REPLACEMENT_CHARACTER);
        // Leaves the byte that broke the sequence to be read again: 0xE2 0x82 0x41 gives one
        // replacement character and then "A".
        _p += valid;
    } while (_p < _end && static_cast<unsigned char>(*_p) >= 0x80);
}

// Refuses the same escapes and control characters as readStringBody(), but stores nothing and lets
// bytes of 0x80 and above pass.
void JsonTokenizer::skipStringBody() {
    for (;;) {
        _p = scanSkippedText(_p, _end);
        if (_p == _end) {
            if (!refill()) failMalformed("unterminated string");
            continue;
        }
        unsigned char c = static_cast<unsigned char>(*_p);
        if (c == '"') {
            ++_p;
            return;
        }
        if (c == '\\') skipEscape();
        else failMalformed(fmt::format("control character U+{:04X} in a string", c));
    }
}

void JsonTokenizer::skipEscape() {
    if (!ensure(2)) failMalformed("unterminated string");
    char e = _p[1];
    // Surrogate halves need no matching here, because no text is built.
    if (e == 'u') {
        if (!ensure(6)) failMalformed("unterminated string");
        if (readHex4(_p + 2) > 0xFFFF)
            failMalformed("invalid escape sequence: \"\\u\" not followed by four hex digits");
        _p += 6;
        return;
    }
    if (e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' || e == 'r' || e == 't') {
        _p += 2;
        return;
    }
    failMalformed(fmt::format("invalid escape sequence: backslash followed by {}",
                              describeByte(static_cast<unsigned char>(e))));
}

// --- numbers and literals ----------------------------------------------------------------

void JsonTokenizer::readNumberText(std::string& out) {
    if (peek() != Kind::Number) throw std::logic_error("readNumberText without a number");
    out.clear();
    auto takeDigits = [&] {
        int c;
        while (isDigit(c = peekByte())) {
            out.push_back(static_cast<char>(c));
            ++_p;
        }
        return c;
    };
    int c = peekByte();
    if (c == '-') {
        out.push_back('-');
        ++_p;
        c = peekByte();
    }
    // A leading zero stands alone: of 012 just the "0" is taken, and the 1 is refused where a
    // comma or a closing bracket is due.
    if (c == '0') {
        out.push_back('0');
        ++_p;
        c = peekByte();
    } else {
        c = takeDigits();
    }
    if (c == '.') {
        out.push_back('.');
        ++_p;
        if (!isDigit(peekByte())) failMalformed("invalid number: no digit after the decimal point");
        c = takeDigits();
    }
    if (c == 'e' || c == 'E') {
        out.push_back(static_cast<char>(c));
        ++_p;
        c = peekByte();
        if (c == '+' || c == '-') {
            out.push_back(static_cast<char>(c));
            ++_p;
        }
        if (!isDigit(peekByte())) failMalformed("invalid number: no digit in the exponent");
        takeDigits();
    }
}

// Does not depend on the process's locale. 1e999 comes out as infinity and 1e-999 as 0, so a
// caller that needs a finite value must test for it.
double JsonTokenizer::toDouble(std::string_view decimal) {
    double value = 0;
    auto result = std::from_chars(decimal.data(), decimal.data() + decimal.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // from_chars leaves the value alone; strtod tells overflow (infinity) from underflow.
        std::string text(decimal);
        value = strtod_l(text.c_str(), nullptr, cLocale());
    }
    return value;
}

double JsonTokenizer::readNumber() {
    readNumberText(_number);
    return toDouble(_number);
}

bool JsonTokenizer::readBoolean() {
    Kind kind = peek();
    if (kind == Kind::True) {
        // peek() has checked the word and has it whole in the buffer, so this step cannot pass
        // _end.
        _p += 4;
        return true;
    }
    if (kind == Kind::False) {
        _p += 5;
        return false;
    }
    throw std::logic_error("readBoolean without a boolean");
}

void JsonTokenizer::readNull() {
    if (peek() != Kind::Null) throw std::logic_error("readNull without null");
    _p += 4;
}

// Uses the stack of levels instead of recursion, and still checks the grammar and the nesting
// limit of what it skips.
void JsonTokenizer::skipValue() {
    std::size_t outer = _depth;
    for (;;) {
        switch (peek()) {
            case Kind::Object:
                pushLevel(true);
                break;
            case Kind::Array:
                pushLevel(false);
                break;
            case Kind::String:
                ++_p;
                skipStringBody();
                break;
            case Kind::Number:
                readNumberText(_number);
                break;
            case Kind::True:
                _p += 4;
                break;
            case Kind::False:
                _p += 5;
                break;
            case Kind::Null:
                _p += 4;
                break;
        }
        // Closes finished levels until another value is due or the starting depth is reached. In
        // {"a":[1]}, after the 1, nextElement() closes the array and nextMember() the object, and
        // the skip ends.
        for (;;) {
            if (_depth == outer) return;
            bool more = _levels[_depth - 1].isObject ? nextMember() : nextElement();
            if (more) break;
        }
    }
}

bool JsonTokenizer::atEnd() {
    skipWhitespace();
    return peekByte() < 0;
}

// --- failures ----------------------------------------------------------------------------

std::string JsonTokenizer::path() const {
    std::string text = "$";
    for (std::size_t i = 0; i < _depth; ++i) {
        const Level& level = _levels[i];
        // A level that stands between values adds nothing, so the path ends at its container: $[2]
        // between two members of element 2, but $[2].title while that title is read.
        if (!level.atValue) continue;
        if (level.isObject) {
            text += '.';
            text += level.key;
        } else {
            text += fmt::format("[{}]", level.index);
        }
    }
    return text;
}

void JsonTokenizer::failBinding(const std::string& problem) const { throw JsonBindingError(problem, path()); }

void JsonTokenizer::failMalformed(const std::string& problem) const {
    throw MalformedJsonError(problem, path(), _before + static_cast<std::uint64_t>(_p - _buffer.get()));
}

void JsonTokenizer::failUnexpected(const char* expected) {
    int c = peekByte();
    if (c < 0) failMalformed(fmt::format("unexpected end of the document, expected {}", expected));
    failMalformed(fmt::format("expected {} but found {}", expected, describeByte(c)));
}

std::string_view JsonTokenizer::kindName(Kind kind) {
    switch (kind) {
        case Kind::Object:
            return "an object";
        case Kind::Array:
            return "an array";
        case Kind::String:
            return "a string";
        case Kind::Number:
            return "a number";
        case Kind::True:
            return "true";
        case Kind::False:
            return "false";
        case Kind::Null:
            return "null";
    }
    return "a value";
}

}  // namespace openai::chatgpt::types
