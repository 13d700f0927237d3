#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace obsidian {

// Reads the YAML front matter at the top of a note: not YAML itself, but the line-based
// subset that our notes are written in. Lines outside the subset are ignored, never refused.
//
// The front matter opens on the first line that is not blank when that line is "---", alone
// or followed by white space and any text, and runs to a closing "---" or "..." line (or the
// end of the text). Inside it: "key: value" lines (keys of letters, digits, ".", "_" and "-",
// indented by at most three blanks), a "|" value starting a literal block whose trimmed lines
// join into one value, and indented "- item" list lines. Values in single or double quotes
// are unquoted.
class FrontMatter {
public:
    // Key, in exact letter case, to its values.
    using Map = std::map<std::string, std::vector<std::string>, std::less<>>;

    FrontMatter() = delete;

    static Map parse(std::string_view text);

    // The text between matching single quotes (with '' as one quote) or double quotes
    // (with \" as a quote and \\ as a backslash); any other text unchanged.
    static std::string unquote(std::string_view text);
};

}  // namespace obsidian
