#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "util/ByteSource.hpp"

namespace openai::chatgpt::types {

// A strict (RFC 8259), streaming JSON reader that the caller pulls value by value. It reads
// its source in chunks and keeps only the chunk at hand, never the whole text. Strings come
// out as UTF-8: invalid UTF-8 and escapes of lone surrogates become U+FFFD. Numbers can be
// read as the exact text of the document, whatever their size.
//
// It follows the structure as it goes, so that every failure names the JSON path of the
// value it concerns: MalformedJsonError for text that is not JSON, JsonBindingError for a
// value of the wrong kind (raised by the caller through failBinding) and for nesting deeper
// than MAX_DEPTH.
class JsonTokenizer {
public:
    enum class Kind { Object, Array, String, Number, True, False, Null };

    // Arrays and objects nested at most this deep, the outermost one included.
    static constexpr std::size_t MAX_DEPTH = 255;

    explicit JsonTokenizer(util::ByteSource& in);
    // Reads the text of one element of a document's top-level array, as a reader of the whole
    // document reads it at that place: one level deep, at the given index.
    JsonTokenizer(std::string_view element, std::size_t index);
    JsonTokenizer(const JsonTokenizer&) = delete;
    JsonTokenizer& operator=(const JsonTokenizer&) = delete;

    // The kind of the value that starts next; fails when no value starts there. A literal
    // is checked whole; a number only by its first character.
    Kind peek();

    // Enters the object or array that starts next.
    void beginObject();
    void beginArray();
    // Moves to the next member of the innermost object: false, with the object left, at its
    // end; otherwise key() names the member and its value comes next.
    bool nextMember();
    // Moves to the next element of the innermost array: false, with the array left, at its end.
    bool nextElement();
    const std::string& key() const;

    // Read the scalar that starts next; each expects the matching kind.
    void readString(std::string& out);
    void readNumberText(std::string& out);
    // The number's nearest double; infinite when it is too large for one.
    double readNumber();
    bool readBoolean();
    void readNull();
    // Reads past the value that starts next, whatever it holds, keeping nothing.
    void skipValue();
    // Whether only white space is left.
    bool atEnd();

    // "$" followed by [index] and .key for each level down to the current value.
    std::string path() const;
    [[noreturn]] void failBinding(const std::string& problem) const;
    [[noreturn]] void failMalformed(const std::string& problem) const;

    static std::string_view kindName(Kind kind);
    // The nearest double of a decimal number's text (no leading "+"); infinite when it is
    // too large for one.
    static double toDouble(std::string_view decimal);

private:
    struct Level {
        bool isObject = false;
        bool started = false;
        // Whether the level's current member or element is the value being read.
        bool atValue = false;
        std::size_t index = 0;
        std::string key;
    };

    bool refill();
    bool ensure(std::size_t count);
    int peekByte() {
        if (_p == _end && !refill()) return -1;
        return static_cast<unsigned char>(*_p);
    }
    void skipWhitespace() {
        // Exports are mostly written without any.
        if (_p<_end&& static_cast<unsigned char>(*_p)> ' ') return;
        skipWhitespaceSlowly();
    }
    void skipWhitespaceSlowly();
    void pushLevel(bool isObject);
    bool nextOfLevel(char close);
    void readStringBody(std::string& out);
    void skipStringBody();
    void readEscape(std::string& out);
    void skipEscape();
    void readNonAscii(std::string& out);
    void expectLiteral(std::string_view word);
    unsigned readHex4(const char* at);
    [[noreturn]] void failUnexpected(const char* expected);

    util::ByteSource& _in;
    std::unique_ptr<char[]> _buffer;
    const char* _p;
    const char* _end;
    bool _eof = false;
    // Bytes of the document that lie before the buffer's start.
    std::uint64_t _before = 0;
    std::vector<Level> _levels;
    std::size_t _depth = 0;
    std::string _number;
};

}  // namespace openai::chatgpt::types
