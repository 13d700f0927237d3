/*
 * Runs small texts through the front matter parser and compares the complete map of keys to value
 * lists, so an extra key fails a case as surely as a missing one. Two tables cover where the block
 * starts and ends and how the lines within it are read. The quote remover is then tested alone,
 * and a last test escapes titles, parses them and expects the same titles back.
 */
#include "obsidian/FrontMatter.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using obsidian::FrontMatter;

namespace {

// The first member only labels failures. In the expected map, {} means no keys at all, while a key
// with {} was found but holds no values.
struct Case {
    const char* what;
    std::string text;
    FrontMatter::Map expected;
};

}  // namespace

// The opener must be the first line that is not blank, start in the first column and have nothing,
// a blank or a tab after its three hyphens. A closer follows the same form and may also use three
// dots. CR, LF and CR LF end a line, while U+2028 or U+0085 within a line keeps it from being
// recognized.
TEST(FrontMatterTest, WhereTheFrontMatterIs) {
    // Shared by the cases that must yield exactly a = 1. Where "b: 2" follows in the text, this
    // also proves that b was not taken.
    const FrontMatter::Map one = {{"a", {"1"}}};
    // A key is kept only once the next key line or the closer arrives. In "---\na: 1\nb: 2\n" the
    // line of b completes a, but nothing completes b, so only a remains. The indented " ---" reads
    // as a list hyphen followed by the value "--", which gives a the values "1" and "--".
    const std::vector<Case> cases = {
        {"empty text", "", {}},
        {"no front matter", "# Title\n\nkey: v\n", {}},
        {"front matter later in the file", "text\n---\na: 1\n---\n", {}},
        {"plain opener", "---\na: 1\n---\nbody\n", one},
        {"blank lines before the opener", "\n   \n\t\n---\na: 1\n---\n", one},
        {"opener with a blank and text", "--- title\na: 1\n---\n", one},
        {"opener with a tab", "---\t\na: 1\n---\n", one},
        {"indented opener", " ---\na: 1\n---\n", {}},
        {"four hyphens", "----\na: 1\n---\n", {}},
        {"opener followed by text", "---x\na: 1\n---\n", {}},
        {"byte-order mark", "\xEF\xBB\xBF---\na: 1\n---\n", {}},
        {"opener holding a line separator", "---\u2028\na: 1\n---\n", {}},
        {"form feed line before the opener", "\f\n---\na: 1\n---\n", {}},
        {"closing dots", "---\na: 1\n...\nb: 2\n", one},
        {"closer with text", "---\na: 1\n--- end\nb: 2\n", one},
        {"closer with dots and text", "---\na: 1\n...\tend\nb: 2\n", one},
        {"four hyphens do not close", "---\na: 1\n----\nb: 2\n---\n", {{"a", {"1"}}, {"b", {"2"}}}},
        // An indented "---" is a list line.
        {"indented hyphens do not close", "---\na: 1\n ---\nb: 2\n---\n", {{"a", {"1", "--"}}, {"b", {"2"}}}},
        {"later front matter is body", "---\na: 1\n---\n---\nb: 2\n---\n", one},
        {"CR LF and CR line ends", "---\r\na: 1\r\nb: 2\r---\r\nc: 3\r\n", {{"a", {"1"}}, {"b", {"2"}}}},
        {"empty front matter", "---\n---\na: 1\n", {}},
        {"opener alone", "---", {}},
        {"unclosed: the last key is lost", "---\na: 1\nb: 2\n", one},
        {"unclosed list: the last key is lost", "---\na: 1\nb:\n  - x\n", one},
        {"a closer holding a line separator does not close", "---\na: 1\n---\u0085\nb: 2\n", one},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FrontMatter::parse(c.text), c.expected);
    }
}

// A key line may be indented by up to three blanks; with four it is no longer a key. White space
// before a value is dropped and white space after it is kept, so "k:\t  v  " gives "v  ". List
// lines need an indent and add to the values of the current key. A repeated key replaces the
// earlier list instead of extending it.
TEST(FrontMatterTest, LinesInsideTheFrontMatter) {
    // A literal block begins only when the value is a lone pipe. Its lines lose their indent and
    // trailing blanks and are joined by line breaks into one value. "  k: v" ends the block
    // because it is a key line, whereas "    k: v" is indented too far for one and stays as text.
    const std::vector<Case> cases = {
        {"id in double quotes",
         "---\nchatGPT_conversation_id: \"abc-123\"\n---\n",
         {{"chatGPT_conversation_id", {"abc-123"}}}},
        {"key characters", "---\na.b_c-D9: v\n---\n", {{"a.b_c-D9", {"v"}}}},
        {"no blank after the colon", "---\nkey:value\n---\n", {{"key", {"value"}}}},
        {"white space after the colon, trailing blanks kept", "---\nk:\t  v  \n---\n", {{"k", {"v  "}}}},
        {"indented by three blanks", "---\n   a: 1\n---\n", {{"a", {"1"}}}},
        {"indented by four blanks", "---\n    a: 1\nb: 2\n---\n", {{"b", {"2"}}}},
        {"key with a blank", "---\nmy key: v\nb: 2\n---\n", {{"b", {"2"}}}},
        {"blank value", "---\na:   \n---\n", {{"a", {}}}},
        {"list after an empty value",
         "---\nchatGPT_dates:\n  - 2024-01-01\n  - \"2024-01-02\"\n    -\tx  \n---\n",
         {{"chatGPT_dates", {"2024-01-01", "2024-01-02", "x  "}}}},
        {"list item without white space", "---\na:\n  -x\n---\n", {{"a", {"x"}}}},
        {"list after a value", "---\na: first\n  - second\n---\n", {{"a", {"first", "second"}}}},
        {"list line without indent is ignored", "---\na:\n- x\n---\n", {{"a", {}}}},
        {"list line without a key", "---\n  - lost\na: 1\n---\n", {{"a", {"1"}}}},
        {"literal block",
         "---\nbody: |\n  line one  \n\n\tline two\nnext: 2\n---\n",
         {{"body", {"line one\n\nline two"}}, {"next", {"2"}}}},
        {"literal block starting with an empty line", "---\nb: |\n\n  x\n---\n", {{"b", {"\nx"}}}},
        {"literal block keeps list and deep key lines as text",
         "---\nb: |\n  - item\n    k: v\n---\n",
         {{"b", {"- item\nk: v"}}}},
        {"key line ends a literal block", "---\nb: |\n  x\n  k: v\n---\n", {{"b", {"x"}}, {"k", {"v"}}}},
        {"literal block without lines", "---\nb: |\n---\n", {{"b", {}}}},
        {"pipe with more text is a value", "---\nb: | x\n---\n", {{"b", {"| x"}}}},
        {"a line separator hides a literal line",
         "---\nb: |\n  x\n  y\u2029z\n  w\n---\n",
         {{"b", {"x\nw"}}}},
        {"a line separator hides a key line", "---\na: x\u2028y\nb: 2\n---\n", {{"b", {"2"}}}},
        {"other lines are ignored", "---\n# comment\n{ a: 1 }\nb: 2\n---\n", {{"b", {"2"}}}},
        {"a repeated key: the later values win",
         "---\na:\n  - x\n  - y\nb: 1\na: z\n---\n",
         {{"a", {"z"}}, {"b", {"1"}}}},
        {"title with a line break, as a note that could not hold it",
         "---\nchatGPT_conversation_title: \"first\nsecond\"\n---\n",
         {{"chatGPT_conversation_title", {"\"first"}}}},
        {"all text after the colon is the value, hash included", "---\na: x # y\n---\n", {{"a", {"x # y"}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FrontMatter::parse(c.text), c.expected);
    }
}

TEST(FrontMatterTest, Unquote) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"("plain")", "plain"},
        {R"("C:\\path \"quoted\"")", R"(C:\path "quoted")"},
        {R"("ends in a backslash\\")", R"(ends in a backslash\)"},
        {R"("\\\"")", R"(\")"},
        {R"("\n stays")", R"(\n stays)"},
        {"'it''s'", "it's"},
        {"''''", "'"},
        {"'a \\\" b'", "a \\\" b"},
        {"''", ""},
        {"\"\"", ""},
        {"\"", "\""},
        {"'", "'"},
        {"\"abc", "\"abc"},
        {"abc\"", "abc\""},
        {"'mixed\"", "'mixed\""},
        {"none", "none"},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(FrontMatter::unquote(text), expected);
    }
}

// One pass over the characters gives the same text as the two steps of the writer, because the
// backslashes added for quotes are not doubled again. The title \" becomes \\\" and must be read
// back as \".
TEST(FrontMatterTest, ReadsBackEveryTitleTheWriterEscapes) {
    // The writer doubles backslashes first, then puts a backslash before each double quote.
    auto escape = [](const std::string& s) {
        std::string out;
        for (char c : s) {
            if (c == '\\') out += "\\\\";
            else if (c == '"') out += "\\\"";
            else out += c;
        }
        return out;
    };
    // Mostly titles where quotes and backslashes meet, at the end above all, where a wrong order
    // of unescaping would show. The quoted pipe must not open a literal block, and the padding
    // must survive.
    const std::vector<std::string> titles = {"plain",      "\\",        "\"",       "\\\"", "\"\\",
                                             "a\\\\b",     "\\\\\"\"",  "'quoted'", "",     " padded ",
                                             "trailing\\", "\"whole\"", "x: y - z", "|"};
    for (const auto& title : titles) {
        SCOPED_TRACE(title);
        auto map = FrontMatter::parse("---\nt: \"" + escape(title) + "\"\n---\n");
        // Stops before at(), which would throw for a missing key.
        ASSERT_EQ(map.count("t"), 1u);
        // Exactly one value is expected, also for the empty title: a quoted empty text counts as a
        // value, unlike a blank one.
        EXPECT_EQ(map.at("t"), std::vector<std::string>{title});
    }
}
