#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct cmark_node;

namespace util {

// Text operations on Markdown that go into conversation notes.
class Markdown {
public:
    Markdown() = delete;

    // Every line prefixed with "> ", joined by "\n", with no line break after the last.
    static std::string blockQuote(std::string_view text);

    // Every heading one level lower. Lines that no heading occupies come back exactly as
    // they were; all line terminators become "\n" and a final one is dropped.
    static std::string demoteHeadings(std::string_view text);

    class HeadingDemoter;
};

// Edits the source lines of the headings of a parsed document in place.
class Markdown::HeadingDemoter {
public:
    // A heading as the parser places it: the index of each source line it occupies, in
    // order. A setext heading's last line is its underline.
    struct Heading {
        std::vector<std::size_t> lineIndexes;
    };

    // "^\s*(?<level>#{1,6})(?<rest>[^#].*)?$" over a whole line.
    struct AtxPattern {
        struct Match {
            std::size_t levelStart;
            std::size_t level;
        };
        std::optional<Match> match(std::string_view line) const;
    };

    // "^\s*(?<underline>-+|=+)\s*$" over a whole line.
    struct SetextPattern {
        struct Match {
            char underline;  // '-' or '='
        };
        std::optional<Match> match(std::string_view line) const;
    };

    static constexpr AtxPattern ATX_PATTERN{};
    static constexpr SetextPattern SETEXT_PATTERN{};

    static constexpr std::string_view LEVEL_6_WARNING =
        "Warning: ATX heading already at level 6, not demoting.";

    // The lines must outlive the demoter; edited lines are kept by the demoter.
    explicit HeadingDemoter(std::vector<std::optional<std::string_view>> sourceLines);

    // Visits every heading of a document that was parsed from the lines (or the lines up to
    // the last one that may be a heading's) followed by one empty line, front matter lines
    // parsed as empty lines.
    void visitDocument(cmark_node* document);

    void visit(const Heading& heading);
    bool tweakAtxHeading(const Heading& heading);
    bool tweakSetextHeading(const Heading& heading);

    // The source lines, each without its terminator; an edited heading line is replaced, a
    // line that a heading no longer needs is absent.
    std::vector<std::optional<std::string_view>> lines;

private:
    void replaceLine(std::size_t index, std::string edited);

    Heading headingOf(cmark_node* heading);
    std::optional<std::size_t> definitionLinesBefore(cmark_node* heading, std::size_t first,
                                                     std::size_t underline);
    bool holdsDefinitionsOnly(std::size_t first, std::size_t count, std::size_t indent);

    // Bytes that may still be parsed again to tell link reference definitions from heading
    // text; keeps pathological texts linear.
    std::size_t _reparseBudget = 0;
    std::deque<std::string> _editedLines;
};

}  // namespace util
