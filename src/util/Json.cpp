/*
 * Decides whether a text is one lenient JSON object by walking through it once, without building
 * any values. isJson() checks the outer braces and hands the trimmed text to the checker, whose
 * loop advances the innermost open array or object by one step at a time. All steps share the read
 * position and the stack of open scopes, and the first one that returns false ends the check.
 */
#include "util/Json.hpp"

#include <vector>

#include "util/Text.hpp"

namespace util {

namespace {

// Lies outside 0 to 255, so it cannot be mistaken for a byte of the text.
constexpr int END = -1;

// A parser that only decides whether the text is well formed. It keeps the open arrays and
// objects on an explicit stack, so no input can exhaust the call stack.
class LenientSyntaxCheck {
public:
    explicit LenientSyntaxCheck(std::string_view text) : _text(text) {}

    // For "{a:[1]}" the first value pushes the object, the next turn reads the name and pushes the
    // array, and the turns after that read 1, close the array and close the object. An empty stack
    // means that the outermost value is complete; only blanks may follow it, not comments.
    bool isOneValue() {
        if (!beginValue()) return false;
        while (!_scopes.empty()) {
            bool ok = false;
            switch (_scopes.back()) {
                case Scope::EmptyArray:
                case Scope::NonEmptyArray:
                    ok = continueArray();
                    break;
                case Scope::EmptyObject:
                case Scope::NonEmptyObject:
                    ok = continueObject();
                    break;
            }
            if (!ok) return false;
        }
        while (_pos < _text.size() && isBlank(_text[_pos])) ++_pos;
        return _pos == _text.size();
    }

private:
    // The empty states mark a scope in which no element has been read yet: there the closing
    // bracket may come at once and no separator is expected.
    enum class Scope { EmptyArray, NonEmptyArray, EmptyObject, NonEmptyObject };

    static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    // Characters that may stand in an unquoted name or value.
    static bool isLiteral(int c) {
        switch (c) {
            case '/':
            case '\\':
            case ';':
            case '#':
            case '=':
            case '{':
            case '}':
            case '[':
            case ']':
            case ':':
            case ',':
            case ' ':
            case '\t':
            case '\f':
            case '\r':
            case '\n':
            case END:
                return false;
            default:
                return true;
        }
    }

    // Without the cast a byte of 0xFF would equal END where char is signed.
    int peekChar() const { return _pos < _text.size() ? static_cast<unsigned char>(_text[_pos]) : END; }

    void skipToEndOfLine() {
        while (_pos < _text.size() && _text[_pos] != '\n' && _text[_pos] != '\r') ++_pos;
    }

    // Skips blanks and comments; the next significant character without consuming it, END
    // at the end of the text. An unterminated block comment is a failure.
    bool skipInsignificant() {
        while (_pos < _text.size()) {
            char c = _text[_pos];
            if (isBlank(c)) {
                ++_pos;
            } else if (c == '#') {
                skipToEndOfLine();
            } else if (c == '/' && _pos + 1 < _text.size() && _text[_pos + 1] == '/') {
                skipToEndOfLine();
            } else if (c == '/' && _pos + 1 < _text.size() && _text[_pos + 1] == '*') {
                std::size_t close = _text.find("*/", _pos + 2);
                if (close == std::string_view::npos) return false;
                _pos = close + 2;
            } else {
                // A lone "/" also ends up here; it is no literal character, so the callers reject
                // it.
                return true;
            }
        }
        return true;
    }

    // The next significant character, or END; false for an unterminated comment.
    bool nextSignificant(int& c) {
        if (!skipInsignificant()) return false;
        c = peekChar();
        return true;
    }

    // Expects the position on the opening quote and leaves it just behind the closing one. Line
    // breaks inside the quotes are accepted.
    bool readQuoted(char quote) {
        ++_pos;  // the opening quote
        while (_pos < _text.size()) {
            char c = _text[_pos++];
            if (c == quote) return true;
            if (c != '\\') continue;
            if (_pos >= _text.size()) return false;
            char escaped = _text[_pos++];
            switch (escaped) {
                case 'u':
                    // Needs exactly four hex digits; whether they form a valid code point is not
                    // looked at.
                    for (int i = 0; i < 4; ++i, ++_pos) {
                        if (_pos >= _text.size() || !isHexDigit(_text[_pos])) return false;
                    }
                    break;
                case 't':
                case 'b':
                case 'n':
                case 'r':
                case 'f':
                case '\n':
                case '\'':
                case '"':
                case '\\':
                case '/':
                    break;
                default:
                    return false;
            }
        }
        return false;
    }

    static bool isHexDigit(char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }

    void readUnquoted() {
        while (isLiteral(peekChar())) ++_pos;
    }

    // Consumes the bracket and opens its scope. With 255 scopes open, the next one is refused and
    // the whole check fails.
    bool push(Scope scope) {
        if (_scopes.size() >= Json::NESTING_LIMIT) return false;
        ++_pos;
        _scopes.push_back(scope);
        return true;
    }

    // Reads a scalar value whole, or opens an array or object.
    bool beginValue() {
        int c = END;
        if (!nextSignificant(c)) return false;
        switch (c) {
            case '"':
            case '\'':
                return readQuoted(static_cast<char>(c));
            case '[':
                return push(Scope::EmptyArray);
            case '{':
                return push(Scope::EmptyObject);
            default:
                // Catches a missing value, as in "{a:}", and the end of the text.
                if (!isLiteral(c)) return false;
                readUnquoted();
                return true;
        }
    }

    // One turn reads at most one separator and one element. For "[,]" the first turn only marks
    // the array as non-empty, the second takes the comma and stops at the bracket, and the third
    // closes it.
    bool continueArray() {
        int c = END;
        if (!nextSignificant(c)) return false;
        if (_scopes.back() == Scope::NonEmptyArray) {
            if (c == ']') {
                ++_pos;
                _scopes.pop_back();
                return true;
            }
            if (c != ',' && c != ';') return false;
            ++_pos;
            if (!nextSignificant(c)) return false;
        } else if (c == ']') {
            ++_pos;
            _scopes.pop_back();
            return true;
        }
        // Must come before beginValue(), which may push a nested scope; back() would then no
        // longer be this array.
        _scopes.back() = Scope::NonEmptyArray;
        // An omitted element stands for null; its separator is read on the next turn.
        if (c == ',' || c == ';' || c == ']') return true;
        return beginValue();
    }

    bool continueObject() {
        int c = END;
        if (!nextSignificant(c)) return false;
        bool empty = _scopes.back() == Scope::EmptyObject;
        if (!empty) {
            if (c == '}') {
                ++_pos;
                _scopes.pop_back();
                return true;
            }
            if (c != ',' && c != ';') return false;
            ++_pos;
            if (!nextSignificant(c)) return false;
        }
        // After a separator a name has to follow, so "{a:1,}" fails although "[1,]" passes.
        if (c == '"' || c == '\'') {
            if (!readQuoted(static_cast<char>(c))) return false;
        } else if (c == '}' && empty) {
            ++_pos;
            _scopes.pop_back();
            return true;
        } else if (isLiteral(c)) {
            readUnquoted();
        } else {
            return false;
        }
        // Set while this object is still on top of the stack, before its value can open another
        // scope.
        _scopes.back() = Scope::NonEmptyObject;
        if (!nextSignificant(c)) return false;
        if (c == ':') {
            ++_pos;
        } else if (c == '=') {
            ++_pos;
            // ">" may stand in an unquoted value, so if it were left here, "a => 1" would take it
            // as the value and fail at the 1.
            if (peekChar() == '>') ++_pos;
        } else {
            return false;
        }
        return beginValue();
    }

    // A view only: the caller's text has to outlive the checker.
    std::string_view _text;
    std::size_t _pos = 0;
    std::vector<Scope> _scopes;
};

}  // namespace

bool Json::isJson(std::string_view text) {
    std::string_view trimmed = text::trim(text);
    // The checker alone would accept arrays and plain values too. The test of the last character
    // also turns away an object followed by a comment such as "{} # x".
    if (trimmed.empty() || trimmed.front() != '{' || trimmed.back() != '}') return false;
    return LenientSyntaxCheck(trimmed).isOneValue();
}

}  // namespace util
