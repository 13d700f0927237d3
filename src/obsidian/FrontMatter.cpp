/*
 * Reads the head of a note line by line into a map from keys to values. parse skips blank lines up
 * to the opener, then tries each line as closer, key line, literal text and list item, in that
 * order. Values gather in a PendingKey and reach the map only when the next key line or the closer
 * comes. Lines and keys are views into the caller's text until PendingKey copies them.
 */
#include "obsidian/FrontMatter.hpp"

#include "util/Text.hpp"

#include <optional>

namespace obsidian {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool isKeyChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

// Splits at LF, CR LF and CR; a break at the very end starts no further line.
class Lines {
public:
    explicit Lines(std::string_view text) : _text(text) {}

    bool next(std::string_view& line) {
        if (_pos >= _text.size()) return false;
        std::size_t end = _text.find_first_of("\r\n", _pos);
        if (end == std::string_view::npos) {
            line = _text.substr(_pos);
            _pos = _text.size();
            return true;
        }
        line = _text.substr(_pos, end - _pos);
        // Steps over both characters of CR LF, else over one: in "a\r\nb" the break is at 1 and
        // the next line starts at 3.
        _pos = end + (_text[end] == '\r' && end + 1 < _text.size() && _text[end + 1] == '\n' ? 2 : 1);
        return true;
    }

private:
    std::string_view _text;
    std::size_t _pos = 0;
};

bool isBlank(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

// U+0085, U+2028 or U+2029: a line holding one matches none of the line forms.
bool holdsLineSeparator(std::string_view line) {
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        if (line[i] == '\xC2' && line[i + 1] == '\x85') return true;
        if (line[i] == '\xE2' && i + 2 < line.size() && line[i + 1] == '\x80' &&
            (line[i + 2] == '\xA8' || line[i + 2] == '\xA9')) {
            return true;
        }
    }
    return false;
}

// Three of the mark, alone or followed by one white-space character and anything.
bool isFence(std::string_view line, std::string_view mark) {
    // The fourth character decides: "--- x" is a fence, "----" is not. A line shorter than three
    // characters gives a shorter substr and fails the comparison.
    return line.substr(0, 3) == mark && (line.size() == 3 || isSpace(line[3]));
}

bool isOpener(std::string_view line) { return isFence(line, "---"); }

bool isCloser(std::string_view line) { return isFence(line, "---") || isFence(line, "..."); }

struct KeyLine {
    std::string_view key;
    std::string_view value;
};

// At most three blanks are skipped, so with four the key would start on a blank and the line is
// refused. The colon must follow the key directly, but needs no blank after it: "a:b" is key a
// with value b, "a : b" is no key line. White space after the value stays part of it.
std::optional<KeyLine> keyLine(std::string_view line) {
    std::size_t i = 0;
    while (i < 3 && i < line.size() && line[i] == ' ') ++i;
    std::size_t keyStart = i;
    while (i < line.size() && isKeyChar(line[i])) ++i;
    if (i == keyStart || i == line.size() || line[i] != ':') return std::nullopt;
    std::string_view key = line.substr(keyStart, i - keyStart);
    ++i;
    while (i < line.size() && isSpace(line[i])) ++i;
    return KeyLine{key, line.substr(i)};
}

std::optional<std::string_view> listItem(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && line[i] == ' ') ++i;
    // An item needs at least one blank before its dash; "- x" at the start of a line is not taken.
    if (i == 0 || i == line.size() || line[i] != '-') return std::nullopt;
    ++i;
    while (i < line.size() && isSpace(line[i])) ++i;
    return line.substr(i);
}

// The key whose values are being collected, until the next key line or the closing line.
class PendingKey {
public:
    void start(std::string_view key) {
        _key = std::string(key);
        _values.clear();
        _literal = false;
    }
    bool active() const { return _key.has_value(); }
    bool literal() const { return _literal; }
    void startLiteral() { _literal = true; }
    void add(std::string value) { _values.push_back(std::move(value)); }
    void addLiteralLine(std::string_view line) {
        // The first line starts the value without a break, even if it is empty; later ones are
        // joined to it, so "a" and "b" give "a\nb".
        if (_values.empty()) {
            _values.emplace_back(line);
        } else {
            _values.front().append("\n").append(line);
        }
    }
    void storeIn(FrontMatter::Map& map) {
        if (!_key) return;
        // A repeated key replaces all values of the earlier one. A key without values is stored
        // too, with an empty list, so readers of the map must not assume a first value.
        map.insert_or_assign(std::move(*_key), std::move(_values));
        _key.reset();
        _values = {};
    }

private:
    std::optional<std::string> _key;
    std::vector<std::string> _values;
    bool _literal = false;
};

}  // namespace

std::string FrontMatter::unquote(std::string_view text) {
    // The length test keeps a lone quote from serving as both the opening and the closing one.
    if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'') {
        return util::text::replaceAll(text.substr(1, text.size() - 2), "''", "'");
    }
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        // Quotes are restored first, then backslashes: a\\\"b turns into a\\"b and then into a\"b.
        std::string unquoted = util::text::replaceAll(text.substr(1, text.size() - 2), "\\\"", "\"");
        return util::text::replaceAll(unquoted, "\\\\", "\\");
    }
    return std::string(text);
}

FrontMatter::Map FrontMatter::parse(std::string_view text) {
    Map map;
    Lines lines(text);
    std::string_view line;
    bool found = false;
    while ((found = lines.next(line)) && isBlank(line)) {
    }
    // Without an opener as the first line that is not blank, the note has no front matter and the
    // map stays empty.
    if (!found || holdsLineSeparator(line) || !isOpener(line)) return map;

    PendingKey pending;
    while (lines.next(line)) {
        if (holdsLineSeparator(line)) continue;
        // Tested ahead of the literal block, so a fence line closes the front matter even inside
        // one.
        if (isCloser(line)) {
            pending.storeIn(map);
            return map;
        }
        // A key line also ends a literal block. Block text that looks like "word: x" stays in the
        // block only when indented by four blanks or more.
        if (auto key = keyLine(line)) {
            pending.storeIn(map);
            pending.start(key->key);
            if (key->value == "|") {
                // An empty value adds nothing but leaves the key pending, so the list items below
                // can supply its values.
                pending.startLiteral();
            } else if (!key->value.empty()) {
                pending.add(unquote(key->value));
            }
        } else if (pending.literal()) {
            pending.addLiteralLine(util::text::trim(line));
        } else if (auto item = listItem(line)) {
            // Items ahead of the first key have nowhere to go and are dropped.
            if (pending.active()) pending.add(unquote(*item));
        }
    }
    // Unclosed: the key still pending at the end is not stored.
    return map;
}

}  // namespace obsidian
