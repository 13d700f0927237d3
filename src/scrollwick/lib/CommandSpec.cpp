#include "scrollwick/lib/CommandSpec.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

namespace scrollwick::lib {

namespace {

// In declaration order; the usage text sorts them by letter.
constexpr std::array<OptionSpec, 10> OPTIONS = {{
    {'d', "dryrun", "", "Only describe what will be done; do not write to filesystem"},
    {'n', "noscan", "", "Do not scan the output directory for previously exported conversations"},
    {'v', "verbose", "", "Enable verbose output"},
    {'f', "force", "", "Always overwrite markdown files, even if the conversation has not been updated."},
    {'p', "path", "PATH",
     "Subdirectory within OUTPUT_DIR where new conversations and the conversation index will "
     "be stored.  (default: output directory)"},
    {'a', "after", "YYYY-MM-DD", "Only include conversations started ON or AFTER this date"},
    {'b', "before", "YYYY-MM-DD", "Only include conversations started BEFORE this date"},
    {'s', "skip-archived", "", "Don't include conversations that have been archived on ChatGPT"},
    {'h', "help", "", "Show this help message and exit."},
    {'V', "version", "", "Print version information and exit."},
}};

constexpr std::array<PositionalSpec, 2> POSITIONALS = {{
    {"ZIPFILE", "The export .zip file provided by ChatGPT"},
    {"OUTPUT_DIR",
     "The (top-level) directory that will be searched for previously kept conversations and "
     "under which in which new conversations will be kept.  If you are a user of Obsidian, "
     "this is your \"Vault\" directory.  Use -p or --path to configure the subdirectory under "
     "this where new conversations will be stored."},
}};

// Letters in alphabetical order, a lower-case letter before its capital.
bool byLetter(const OptionSpec* a, const OptionSpec* b) {
    char la = static_cast<char>(std::tolower(static_cast<unsigned char>(a->shortName)));
    char lb = static_cast<char>(std::tolower(static_cast<unsigned char>(b->shortName)));
    if (la != lb) return la < lb;
    return a->shortName > b->shortName;
}

// Breaks a text into lines at its blanks, the first line at most firstWidth characters
// long, the others at most width; the blanks inside a line stay as they are, those at a
// break are dropped. A word longer than its line stands on a line of its own.
std::vector<std::string> wrap(std::string_view text, std::size_t firstWidth, std::size_t width) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t wordStart = text.find_first_not_of(' ', pos);
        if (wordStart == std::string_view::npos) break;
        std::size_t wordEnd = text.find(' ', wordStart);
        if (wordEnd == std::string_view::npos) wordEnd = text.size();
        std::string_view blanks = text.substr(pos, wordStart - pos);
        std::string_view word = text.substr(wordStart, wordEnd - wordStart);
        if (line.empty()) {
            line = word;
        } else if (line.size() + blanks.size() + word.size() <= (lines.empty() ? firstWidth : width)) {
            line.append(blanks);
            line.append(word);
        } else {
            lines.push_back(line);
            line = word;
        }
        pos = wordEnd;
    }
    if (!line.empty() || lines.empty()) lines.push_back(line);
    return lines;
}

// One entry of the list: the names on the left, the description in a column on the right,
// its continuation lines indented by two more.
void appendEntry(std::string& out, const std::string& names, std::string_view description, std::size_t column,
                 std::size_t width) {
    std::size_t room = width > column + 2 ? width - column - 2 : 1;
    std::vector<std::string> lines = wrap(description, room + 2, room);
    out += names;
    out.append(column - std::min(column, names.size()), ' ');
    out += lines.front() + "\n";
    for (std::size_t i = 1; i < lines.size(); ++i) {
        out.append(column + 2, ' ');
        out += lines[i] + "\n";
    }
}

}  // namespace

std::span<const OptionSpec> CommandSpec::options() { return OPTIONS; }

std::span<const PositionalSpec> CommandSpec::positionals() { return POSITIONALS; }

const OptionSpec* CommandSpec::findShort(char name) {
    for (const OptionSpec& option : OPTIONS) {
        if (option.shortName == name) return &option;
    }
    return nullptr;
}

std::string CommandSpec::qualifiedName() const {
    if (_parentName.empty()) return std::string(NAME);
    return _parentName + " " + std::string(NAME);
}

std::string CommandSpec::usage(std::size_t width) const {
    width = std::max(width, MIN_WIDTH);
    std::vector<const OptionSpec*> sorted;
    for (const OptionSpec& option : OPTIONS) sorted.push_back(&option);
    std::sort(sorted.begin(), sorted.end(), byLetter);

    // The synopsis: the flags as one cluster, then each option with its value, then the
    // parameters; continuation lines start below the first word after the command.
    std::vector<std::string> words;
    std::string flags = "[-";
    for (const OptionSpec* option : sorted) {
        if (!option->takesValue()) flags += option->shortName;
    }
    words.push_back(flags + "]");
    for (const OptionSpec* option : sorted) {
        if (option->takesValue()) {
            words.push_back("[-" + std::string(1, option->shortName) + "=" + std::string(option->label) +
                            "]");
        }
    }
    for (const PositionalSpec& positional : POSITIONALS) words.emplace_back(positional.label);

    std::string out = "Usage: " + qualifiedName();
    std::size_t indent = out.size() + 1;
    if (indent > width / 2) indent = 8;
    std::size_t lineLength = out.size();
    for (const std::string& word : words) {
        if (lineLength + 1 + word.size() > width && lineLength > indent) {
            out += "\n" + std::string(indent, ' ') + word;
            lineLength = indent + word.size();
        } else {
            out += " " + word;
            lineLength += 1 + word.size();
        }
    }
    out += "\n";

    // The list: parameters first, then the options by letter.
    std::vector<std::pair<std::string, std::string_view>> entries;
    for (const PositionalSpec& positional : POSITIONALS) {
        entries.emplace_back("      " + std::string(positional.label), positional.description);
    }
    for (const OptionSpec* option : sorted) {
        std::string names =
            "  -" + std::string(1, option->shortName) + ", --" + std::string(option->longName);
        if (option->takesValue()) names += "=" + std::string(option->label);
        entries.emplace_back(std::move(names), option->description);
    }
    std::size_t column = 0;
    for (const auto& entry : entries) column = std::max(column, entry.first.size());
    column += 2;
    for (const auto& [names, description] : entries) {
        appendEntry(out, names, description, column, width);
    }
    return out;
}

}  // namespace scrollwick::lib
