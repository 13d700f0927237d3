/*
 * Expands the command line before options are parsed: expand() walks the typed arguments, reads
 * the file behind each "@name" and splices in the words that split() finds there. One flag,
 * carried through the whole walk, records that "--" has appeared, whether typed or inside a file.
 * File words go straight to the result, so a nested "@name" stays literal and files cannot
 * recurse.
 */
#include "scrollwick/lib/ArgumentFiles.hpp"

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace scrollwick::lib {

namespace {

constexpr std::string_view END_OF_OPTIONS = "--";

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Gives no value, rather than an exception, for a name that is missing, not a regular file or
// unreadable; expand() then keeps the argument as typed. An empty file still gives an empty
// string, so its argument vanishes.
std::optional<std::string> readArgumentFile(const std::string& name) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(name, ec)) return std::nullopt;
    std::ifstream in(name, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return text.str();
}

}  // namespace

std::vector<std::string> ArgumentFiles::split(std::string_view text) {
    std::vector<std::string> args;
    std::size_t pos = 0;
    bool lineStart = true;
    while (pos < text.size()) {
        if (isBlank(text[pos])) {
            lineStart = lineStart || text[pos] == '\n';
            ++pos;
            continue;
        }
        // Only the first non-blank character of a line can start a comment, so "a#b" and "a #b"
        // keep their "#". The jump stops on the newline itself, which the blank branch then
        // consumes.
        if (lineStart && text[pos] == '#') {
            pos = text.find('\n', pos);
            if (pos == std::string_view::npos) break;
            continue;
        }
        lineStart = false;
        std::string arg;
        while (pos < text.size() && !isBlank(text[pos])) {
            char c = text[pos++];
            // Quotes may open in the middle of an argument and are dropped: --path="my notes"
            // becomes the one argument --path=my notes. A pair of quotes with nothing inside
            // yields an empty argument, and an unclosed quote runs to the end of the text.
            if (c == '\'' || c == '"') {
                while (pos < text.size() && text[pos] != c) {
                    if (c == '"' && text[pos] == '\\' && pos + 1 < text.size()) ++pos;
                    arg += text[pos++];
                }
                if (pos < text.size()) ++pos;  // the closing quote
            } else {
                arg += c;
            }
        }
        args.push_back(std::move(arg));
    }
    return args;
}

std::vector<std::string> ArgumentFiles::expand(const std::vector<std::string>& args) {
    std::vector<std::string> expanded;
    bool optionsEnded = false;
    for (const std::string& arg : args) {
        std::optional<std::string> text;
        // A lone "@" is an ordinary argument, as it names no file.
        if (!optionsEnded && arg.size() > 1 && arg.front() == '@') text = readArgumentFile(arg.substr(1));
        if (!text) {
            optionsEnded = optionsEnded || arg == END_OF_OPTIONS;
            expanded.push_back(arg);
            continue;
        }
        for (std::string& fromFile : split(*text)) {
            optionsEnded = optionsEnded || fromFile == END_OF_OPTIONS;
            expanded.push_back(std::move(fromFile));
        }
    }
    return expanded;
}

}  // namespace scrollwick::lib
