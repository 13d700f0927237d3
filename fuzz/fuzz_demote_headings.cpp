// Heading demotion on arbitrary Markdown. The result must be the source with headings edited
// line by line and nothing else: every other line comes back exactly as it went in.
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "FuzzCheck.hpp"
#include "util/Markdown.hpp"
#include "util/Text.hpp"

namespace {

using fuzz::require;
using util::Markdown;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::vector<std::string_view> sourceLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r') continue;
        lines.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

std::vector<std::string_view> resultLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = text.find('\n'); i != std::string_view::npos; i = text.find('\n', start)) {
        lines.push_back(text.substr(start, i - start));
        start = i + 1;
    }
    lines.push_back(text.substr(start));
    return lines;
}

// The length of U+0085, U+2028 or U+2029 at pos, or 0: "." of the heading patterns stops there.
std::size_t separatorAt(std::string_view s, std::size_t pos) {
    if (s.substr(pos, 2) == "\xC2\x85") return 2;
    if (s.substr(pos, 3) == "\xE2\x80\xA8" || s.substr(pos, 3) == "\xE2\x80\xA9") return 3;
    return 0;
}

bool holdsSeparator(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i)
        if (separatorAt(s, i) != 0) return true;
    return false;
}

std::size_t leadingSpace(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && isSpace(line[i])) ++i;
    return i;
}

// The ATX heading line one level down, when the line is one of level 1 to 5.
std::optional<std::string> atxDemoted(std::string_view line) {
    std::size_t start = leadingSpace(line);
    std::size_t end = start;
    while (end < line.size() && line[end] == '#') ++end;
    if (end == start || end - start >= 6) return std::nullopt;
    // After the marks: nothing, or a character other than "#" and then no separator.
    if (end < line.size()) {
        std::size_t length = separatorAt(line, end);
        std::size_t pos = end;
        if (length != 0) {
            pos += length;
        } else {
            util::text::decodeUtf8(line, pos);
        }
        if (holdsSeparator(line.substr(pos))) return std::nullopt;
    }
    std::string out(line);
    out.insert(start, 1, '#');
    return out;
}

// The underline character of a setext underline line, or 0.
char underlineOf(std::string_view line) {
    std::size_t pos = leadingSpace(line);
    if (pos == line.size() || (line[pos] != '-' && line[pos] != '=')) return 0;
    char mark = line[pos];
    while (pos < line.size() && line[pos] == mark) ++pos;
    return leadingSpace(line.substr(pos)) == line.size() - pos ? mark : 0;
}

// Matches the result against the source, line by line, allowing only heading edits.
class Alignment {
public:
    Alignment(std::vector<std::string_view> source, std::vector<std::string_view> result)
        : _in(std::move(source)), _out(std::move(result)) {}

    bool holds() { return from(0, 0); }

private:
    bool from(std::size_t i, std::size_t j) {
        // Iterative over unchanged lines, recursive only where an edit could begin.
        while (true) {
            if (i == _in.size() || j == _out.size()) return i == _in.size() && j == _out.size();
            if (_failed.count(key(i, j)) != 0) return false;
            if (edited(i, j)) return true;
            _failed.insert(key(i, j));
            if (_in[i] != _out[j]) return false;
            ++i;
            ++j;
        }
    }

    bool edited(std::size_t i, std::size_t j) {
        std::string_view out = _out[j];
        if (auto atx = atxDemoted(_in[i]); atx && *atx == out && from(i + 1, j + 1)) return true;
        if (underlineOf(_in[i]) == '=') {
            std::string dashes(_in[i]);
            for (char& c : dashes)
                if (c == '=') c = '-';
            if (dashes == out && from(i + 1, j + 1)) return true;
        }
        // Text lines followed by a "-" underline become one "###" line.
        std::string merged = atxMarkers(_in[i]);
        if (out.substr(0, merged.size()) != merged) return false;
        for (std::size_t u = i + 1; u < _in.size(); ++u) {
            if (u > i + 1) merged.push_back(' ');
            merged.append(util::text::trim(_in[u - 1]));
            if (merged.size() > out.size()) break;
            if (underlineOf(_in[u]) == '-' && merged == out && from(u + 1, j + 1)) return true;
        }
        return false;
    }

    // The line with every match of "[^\s].*" replaced by "### ": its leading white space, then
    // one marker for the text up to each separator and one for the text from each separator on.
    static std::string atxMarkers(std::string_view line) {
        std::size_t pos = leadingSpace(line);
        std::string out(line.substr(0, pos));
        while (pos < line.size()) {
            std::size_t length = separatorAt(line, pos);
            pos += length != 0 ? length : 1;
            while (pos < line.size() && separatorAt(line, pos) == 0) ++pos;
            out += "### ";
        }
        return out;
    }

    static std::uint64_t key(std::size_t i, std::size_t j) {
        return (static_cast<std::uint64_t>(i) << 32) | static_cast<std::uint64_t>(j);
    }

    std::vector<std::string_view> _in;
    std::vector<std::string_view> _out;
    std::unordered_set<std::uint64_t> _failed;
};

// Export text is always valid UTF-8: invalid bytes have become U+FFFD by then.
std::string asValidUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t pos = 0; pos < bytes.size();)
        util::text::appendUtf8(out, util::text::decodeUtf8(bytes, pos));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The warning on level-6 headings would drown the fuzzer's own output.
    std::cerr.rdbuf(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    Markdown::demoteHeadings(bytes);

    std::string text = asValidUtf8(bytes);
    std::string result = Markdown::demoteHeadings(text);
    require(result.find('\r') == std::string::npos, "every line ends with a line feed");

    std::vector<std::string_view> source = sourceLines(text);
    if (source.empty()) {
        require(result.empty(), "an empty text stays empty");
        return 0;
    }
    require(Alignment(source, resultLines(result)).holds(),
            "only heading lines change, and only by a demotion");

    std::string withLineFeeds;
    for (std::string_view line : source) withLineFeeds.append(line).push_back('\n');
    require(Markdown::demoteHeadings(withLineFeeds) == result, "every kind of line break demotes the same");
    return 0;
}
