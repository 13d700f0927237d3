/*
 * Checks Markdown::blockQuote() and Markdown::demoteHeadings(). The second lowers top-level
 * headings by one level, leaves code, HTML, front matter and quoted blocks alone, and warns on
 * standard error when a heading is already at level 6. Most tests compare input and output from
 * tables; two reach into HeadingDemoter to check its line patterns and its edits of single lines,
 * and the last one runs large and random texts under a time limit.
 */
#include "util/Markdown.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>

using util::Markdown;

namespace {

struct Case {
    const char* input;
    const char* expected;
};

// Counts matches that do not overlap, since the search goes on behind the last one. The needle
// must not be empty, or the search would stay in place.
std::size_t countOf(const std::string& text, std::string_view needle) {
    std::size_t count = 0;
    for (std::size_t pos = text.find(needle); pos != std::string::npos;
         pos = text.find(needle, pos + needle.size())) {
        ++count;
    }
    return count;
}

// The demoted text and whatever the demotion wrote on standard error.
std::pair<std::string, std::string> demoteCapturingErrors(const std::string& text) {
    // GoogleTest allows one capture of standard error at a time, so this helper must not be called
    // while another capture is running.
    testing::internal::CaptureStderr();
    std::string demoted = Markdown::demoteHeadings(text);
    return {demoted, testing::internal::GetCapturedStderr()};
}

// Ends in a line break, so two warnings are exactly this text twice.
const std::string WARNING = "Warning: ATX heading already at level 6, not demoting.\n";

}  // namespace

// "\n", "\r\n" and a lone "\r" each end a line, and a final one opens no further line:
// "a\rb\n\r\n" is the three lines "a", "b" and an empty one. An empty text has no line and gets no
// prefix, while "\n" has one.
TEST(MarkdownBlockQuote, PrefixesEveryLineAndEndsWithoutLineBreak) {
    for (const Case& c : std::initializer_list<Case>{
             {"", ""},
             {"a\n", "> a"},
             {"a\r\nb", "> a\n> b"},
             {"a\n\nb", "> a\n> \n> b"},
             {"\n", "> "},
             {"a\rb\n\r\n", "> a\n> b\n> "},
             {"> already quoted", "> > already quoted"},
         }) {
        EXPECT_EQ(Markdown::blockQuote(c.input), c.expected) << c.input;
    }
}

// Besides the added "#", a heading line stays as it is, so a closing "##" is not lengthened. Seven
// marks, four blanks of indent or a missing blank after the mark make no heading. The empty second
// half of the expected pair shows that going from level 5 to 6 gives no warning.
TEST(MarkdownDemoteHeadings, LowersAtxHeadingsByOneLevel) {
    for (const Case& c : std::initializer_list<Case>{
             {"# Title", "## Title"},
             {"##### Five", "###### Five"},
             {"   ## Indented", "   ### Indented"},
             {"## Title ##", "### Title ##"},
             {"#", "##"},
             {"# A\r\nbody\r\n", "## A\nbody"},
             {"Intro\n\n# A\ntext\n# B", "Intro\n\n## A\ntext\n## B"},
             {"#hashtag", "#hashtag"},
             {"####### seven", "####### seven"},
             {"    # indented code", "    # indented code"},
             {"- # in a list item", "- # in a list item"},
             {"> # x", "> # x"},
             {"intro\r# A\rTitle\r===\r", "intro\n## A\nTitle\n---"},
         }) {
        EXPECT_EQ(demoteCapturingErrors(c.input), std::make_pair(std::string(c.expected), std::string()))
            << c.input;
    }
}

// An underline of "=" is level 1 and is rewritten as "-" with the same length. Level 2 has no
// lower underlined form, so it turns into a "###" line: the text lines are joined with single
// blanks, the first line's indent is kept and the underline line goes.
TEST(MarkdownDemoteHeadings, TurnsSetextHeadingsIntoTheNextLevel) {
    for (const Case& c : std::initializer_list<Case>{
             {"Title\n=====", "Title\n-----"},
             {"Title\n===  \nafter", "Title\n---  \nafter"},
             {"Multi\n line\n---", "### Multi line"},
             {"  Multi\n  line\n---\n", "  ### Multi line"},
             // The parser ends a heading on the line after its underline when text follows.
             {"Title\n---\nnext line", "### Title\nnext line"},
             {"A\n===\nB\n===\n\nC\n---\n---", "A\n---\nB\n---\n\n### C\n---"},
             {"Text\n---", "### Text"},
             // A setext heading's lines are taken whole, list marker included.
             {"- Title\n  ---", "### - Title"},
             {"> Title\n> ---", "> Title\n> ---"},
             {"> Title\n===\n> ---", "> Title\n===\n> ---"},
             // Link reference definitions before the text are not part of the heading.
             {"[foo]: /url\nTitle\n---\n\nSee [foo].", "[foo]: /url\n### Title\n\nSee [foo]."},
             {"[a]:\n/u\n'title'\nTwo\nlines\n---", "[a]:\n/u\n'title'\n### Two lines"},
             {"[not a definition] x\nTitle\n---", "### [not a definition] x Title"},
             {"`a\nb` [c](/d\n\"e\")\n---", "### `a b` [c](/d \"e\")"},
         }) {
        EXPECT_EQ(Markdown::demoteHeadings(c.input), c.expected) << c.input;
    }
}

// Front matter may follow blank lines, opens with exactly three dashes and ends at "---" or "...";
// if nothing closes it, it runs to the end of the text and its "# x" stays. After ordinary text
// and a blank line, "---" is a plain rule, so the heading below it is lowered.
TEST(MarkdownDemoteHeadings, LeavesCodeHtmlAndFrontMatterAlone) {
    for (const Case& c : std::initializer_list<Case>{
             {"```\n# Not a heading\n```\n# Heading", "```\n# Not a heading\n```\n## Heading"},
             {"~~~\nText\n---\n", "~~~\nText\n---"},
             {"```\n# unclosed fence\n\n# still code", "```\n# unclosed fence\n\n# still code"},
             {"<div>\n# x\n</div>", "<div>\n# x\n</div>"},
             {"---\ntitle: x\n---\n# Heading", "---\ntitle: x\n---\n## Heading"},
             {"\n \n---\n# comment: x\n...\n# H", "\n \n---\n# comment: x\n...\n## H"},
             {"--- yaml\nkey: v\nTitle\n--- end\nBody\n===", "--- yaml\nkey: v\nTitle\n--- end\nBody\n---"},
             {"---\n# x\nText\n===\n", "---\n# x\nText\n==="},
             {"----\n# H", "----\n## H"},
             {"<![CDATA[\n# x\n]]>\n# y", "<![CDATA[\n# x\n]]>\n## y"},
             {"> <![CDATA[\n> # x\n> ]]>\n", "> <![CDATA[\n> # x\n> ]]>"},
             {"![image](u) ![[x]]\nTitle\n---", "### ![image](u) ![[x]] Title"},
             {"Text\n\n---\n# H", "Text\n\n---\n## H"},
         }) {
        EXPECT_EQ(Markdown::demoteHeadings(c.input), c.expected) << c.input;
    }
}

// Line ends are what changes: "\r\n" and "\r" come back as "\n", and one final break is dropped,
// so a text ending in two keeps one. The byte 0xFF is not valid UTF-8 and still passes through.
TEST(MarkdownDemoteHeadings, KeepsTextWithoutHeadingsByteForByte) {
    for (const Case& c : std::initializer_list<Case>{
             {"", ""},
             {"\n", ""},
             {"a\r\nb\rc\n", "a\nb\nc"},
             {"plain  \n\n\ttabbed *emphasis* \x01\xFF\n\n", "plain  \n\n\ttabbed *emphasis* \x01\xFF\n"},
             {"- item\n  - nested\n\n> quote", "- item\n  - nested\n\n> quote"},
         }) {
        EXPECT_EQ(Markdown::demoteHeadings(c.input), c.expected) << c.input;
    }
}

TEST(MarkdownDemoteHeadings, WarnsOncePerLevelSixHeadingEachTime) {
    auto [demoted, errors] = demoteCapturingErrors("###### Six");
    EXPECT_EQ(demoted, "###### Six");
    EXPECT_EQ(errors, WARNING);

    std::string text = "# One\n###### Six\ntext\n###### Again\n> ###### quoted";
    // Runs twice to show that no warning is held back because an earlier call already gave it. The
    // text has three level 6 headings but expects two warnings, as the quoted one is skipped.
    for (int time = 0; time < 2; ++time) {
        auto [again, twice] = demoteCapturingErrors(text);
        EXPECT_EQ(again, "## One\n###### Six\ntext\n###### Again\n> ###### quoted");
        EXPECT_EQ(twice, WARNING + WARNING);
    }
}

TEST(MarkdownDemoteHeadings, MatchesHeadingLinesAsWholeLines) {
    using Demoter = Markdown::HeadingDemoter;
    const std::string lineSeparator = "\xE2\x80\xA8";
    const std::string nextLine = "\xC2\x85";
    // "." stops at U+2028 and U+0085, so such a heading line is no match...
    EXPECT_FALSE(Demoter::ATX_PATTERN.match("# a" + lineSeparator + "b"));
    EXPECT_FALSE(Demoter::ATX_PATTERN.match("# a" + nextLine));
    // ...unless the terminator is the one character after the marker run.
    EXPECT_TRUE(Demoter::ATX_PATTERN.match("#" + lineSeparator));
    EXPECT_EQ(Markdown::demoteHeadings("# a" + lineSeparator + "b"), "# a" + lineSeparator + "b");
    // The two bytes of this letter form one ordinary character and no line terminator, so the line
    // matches as a whole.
    EXPECT_EQ(Markdown::demoteHeadings("# a\xC3\xA9"), "## a\xC3\xA9");
    EXPECT_EQ(Markdown::demoteHeadings("A" + lineSeparator + "B\n---"), "### ### A" + lineSeparator + "B");

    // An underline is one unbroken run of a single character; blanks, tabs and a form feed may
    // stand around it but not within.
    EXPECT_FALSE(Demoter::SETEXT_PATTERN.match("- - -"));
    EXPECT_FALSE(Demoter::SETEXT_PATTERN.match("-=-"));
    EXPECT_EQ(Demoter::SETEXT_PATTERN.match(" \t===\f")->underline, '=');
}

TEST(MarkdownHeadingDemoter, EditsOnlyHeadingsItCanDemote) {
    using Demoter = Markdown::HeadingDemoter;
    // The edits take zero-based line indexes, and for an underlined heading the last index is the
    // underline. A refused edit returns false and leaves its lines as they were.
    Demoter demoter({"Multi", " line", "---", "> # quoted", "Plain"});
    EXPECT_FALSE(demoter.tweakAtxHeading({{3}}));
    EXPECT_FALSE(demoter.tweakSetextHeading({{4}}));
    EXPECT_FALSE(demoter.tweakSetextHeading({{0, 4}}));  // "Plain" is no underline
    EXPECT_TRUE(demoter.tweakSetextHeading({{0, 1, 2}}));
    EXPECT_EQ(demoter.lines, (std::vector<std::optional<std::string_view>>{
                                 "### Multi line", std::nullopt, std::nullopt, "> # quoted", "Plain"}));
}

TEST(MarkdownDemoteHeadings, SurvivesRandomAndHostileTexts) {
    auto started = std::chrono::steady_clock::now();
    std::vector<std::string> hostile;
    // The texts aim at deep nesting, many blocks, unclosed brackets and very long lines, where a
    // recursive or quadratic method would fail or stall.
    hostile.push_back(std::string(20000, '>') + " # deep");
    std::string quotes;
    for (int i = 0; i < 5000; ++i) quotes += std::string(i % 50, '>') + " # q\n";
    hostile.push_back(quotes);
    std::string lists;
    for (int i = 0; i < 3000; ++i) lists += std::string(2 * (i % 100), ' ') + "- # item\n";
    hostile.push_back(lists);
    hostile.push_back(std::string(100000, '[') + "\nx\n---");
    std::string brackets = "[a]: /u\n";
    for (int i = 0; i < 3000; ++i) brackets += "[x `y\nz` ]\n";
    hostile.push_back(brackets + "---\n");
    std::string fences;
    for (int i = 0; i < 5000; ++i) fences += (i % 3 == 0 ? "```\n" : i % 3 == 1 ? "# h\n" : "~~~~\n");
    hostile.push_back(fences);
    hostile.push_back(std::string(3'000'000, 'x') + "\n---\n" + std::string(1'000'000, '#'));
    // Image openers in one paragraph cost the parser quadratic time; they are no blocks.
    std::string images;
    for (int i = 0; i < 200000; ++i) images += "![[]()";
    images += "\n# x";
    // Compared inside EXPECT_TRUE so that a failure does not print over a megabyte of text. The
    // last three bytes are "# x", which become "## x".
    EXPECT_TRUE(Markdown::demoteHeadings(images) == images.substr(0, images.size() - 3) + "## x");
    // Where they may open HTML blocks they stay; too many of them and nothing is demoted.
    std::string cdata = "text\n";
    for (int i = 0; i < 2000; ++i) cdata += "    <![CDATA[[]()\n";
    cdata += "# x";
    // The text comes back whole, including the final "# x" that would be lowered elsewhere.
    EXPECT_TRUE(Markdown::demoteHeadings(cdata) == cdata);
    std::string setext;
    for (int i = 0; i < 20000; ++i) setext += i % 2 ? "---\n" : "Title\n";
    hostile.push_back(setext);
    hostile.push_back(std::string(200000, '\r') + "# a");
    for (const std::string& text : hostile) {
        std::string demoted = Markdown::demoteHeadings(text);
        // Growth is limited to half the input: the shortest heading line, "#" with its break, goes
        // from two bytes to three.
        EXPECT_LE(demoted.size(), text.size() + text.size() / 2) << text.substr(0, 40);
    }

    std::mt19937 random(7);
    // Whole markers are drawn instead of single characters, so random texts often form real
    // blocks. The zero byte needs an explicit length, because a plain literal would end before it.
    const std::vector<std::string> pieces = {
        "#",        "## ",
        "###### ",  "---",
        "===",      "```",
        "~~~",      "> ",
        "- ",       "1. ",
        "    ",     "\t",
        "[a]: /u",  "[a]",
        "`",        "*",
        "<div>",    "text",
        " ",        "\n",
        "\r",       "\r\n",
        "\n\n",     "\xE2\x80\xA8",
        "\xC2\x85", std::string(1, '\0'),
        "\xFF",     "\\",
        "...",
    };
    // Keeps the level 6 warnings of random texts out of the test output. The capture has to be
    // ended after the loop, or a later one could not start.
    testing::internal::CaptureStderr();
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        std::size_t count = random() % 60;
        for (std::size_t i = 0; i < count; ++i) text += pieces[random() % pieces.size()];
        std::string demoted = Markdown::demoteHeadings(text);
        // Demotion adds one "#" per heading line at most and never adds a line.
        EXPECT_LE(countOf(demoted, "\n"), countOf(text, "\n") + countOf(text, "\r")) << text;
    }
    testing::internal::GetCapturedStderr();
    // The limit covers the whole test, the large texts as well as the random rounds.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}
