// The note reader's front matter on arbitrary note text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.hpp"
#include "obsidian/FrontMatter.hpp"

namespace {

using fuzz::require;
using obsidian::FrontMatter;

// Repeats the reader's own key character set, so a change to the set there has to be made here as
// well.
bool isKeyChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

// Looks for the UTF-8 bytes of U+0085, U+2028 and U+2029.
bool holdsLineSeparator(std::string_view s) {
    return s.find("\xC2\x85") != std::string_view::npos || s.find("\xE2\x80\xA8") != std::string_view::npos ||
           s.find("\xE2\x80\xA9") != std::string_view::npos;
}

// The same lines, every one ended by "\n".
std::string withLineFeeds(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out.push_back('\n');
            // CR LF counts as one break, so "a\r\nb" becomes "a\nb". Without the skip an extra
            // empty line would appear, which a literal block would keep in its value.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// A value as the note writer puts it between double quotes.
std::string escaped(std::string_view value) {
    std::string out;
    // One pass over the value keeps added backslashes from being escaped again: a"b becomes a\"b,
    // and a single backslash becomes two.
    for (char c : value) {
        if (c == '\\') out += "\\\\";
        else if (c == '"') out += "\\\"";
        else out.push_back(c);
    }
    return out;
}

void checkAnyText(std::string_view text) {
    FrontMatter::Map map = FrontMatter::parse(text);
    for (const auto& [key, values] : map) {
        require(!key.empty(), "a key is never empty");
        for (char c : key) require(isKeyChar(c), "a key holds only key characters");
        for (const std::string& value : values) {
            require(value.find('\r') == std::string::npos, "a value never holds a carriage return");
            require(!holdsLineSeparator(value), "a value never holds a line separator");
        }
        // A line break can get into a value only through a literal block, and such a block joins
        // its lines into a single value. Several values therefore mean list items or a plain
        // value, each from one line.
        if (values.size() > 1) {
            for (const std::string& value : values) {
                require(value.find('\n') == std::string::npos, "only a literal block spans lines");
            }
        }
    }
    require(FrontMatter::parse(withLineFeeds(text)) == map, "every kind of line break reads the same");
}

// What the note writer writes for a title on one line reads back unchanged.
void checkRoundTrip(std::string_view text) {
    std::string value;
    for (char c : text) {
        // A key line ends at the first break, so a title holding one could not read back whole.
        if (c != '\n' && c != '\r') value.push_back(c);
    }
    // The reader skips any line with such a separator, so the title's key would be missing from
    // the map.
    if (holdsLineSeparator(value)) return;
    // The title is always quoted, so even an empty one is written as "" and reads back as one
    // empty value, not as a key without values. The tags line checks that a following key stores
    // the title.
    std::string note = "---\nchatGPT_conversation_title: \"" + escaped(value) + "\"\ntags: x\n---\n";
    FrontMatter::Map map = FrontMatter::parse(note);
    auto found = map.find("chatGPT_conversation_title");
    require(found != map.end() && found->second.size() == 1 && found->second.front() == value,
            "a written title reads back unchanged");
    require(FrontMatter::unquote("\"" + escaped(value) + "\"") == value, "unquoting undoes the escapes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    checkAnyText(text);
    checkRoundTrip(text);
    return 0;
}
