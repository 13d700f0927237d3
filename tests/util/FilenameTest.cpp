/*
 * Checks the steps that turn a title into a free file name: scrub() replaces unwanted characters,
 * removeExtension() cuts at the last dot, MaybeNumberedFilename splits a name into base, number
 * and extension and counts up, and deconflict() looks for a name not yet taken on disk. The first
 * three work on text alone and run from tables; deconflict() runs in a temporary folder whose
 * contents build up from step to step, so the order of its checks matters.
 */
#include "util/Filename.hpp"

#include "support/TestSupport.hpp"
#include "util/Exceptions.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using util::Filename;
using MaybeNumbered = util::Filename::MaybeNumberedFilename;

namespace {

struct TextCase {
    std::string input;
    std::string expected;
};

}  // namespace

TEST(FilenameTest, Scrub) {
    // In the first row "Q&A" takes " and ", the capital pair "D&D" becomes "DnD", the colon
    // becomes " - " and "?" a blank. In "D&D&D" the first pair is used up by "DnD", which leaves
    // the second "&" for " and ". A run of replaced characters gives one blank, so four Chinese
    // characters become a single one, and a blank at the end is kept.
    const std::vector<TextCase> cases = {
        {"Q&A: D&D rules?", "Q and A - DnD rules "},
        {"d&d night", "d and d night"},
        {"D&D&D", "DnD and D"},
        {"Rock & Roll", "Rock and Roll"},
        {"A &B", "A and B"},
        {"a \t& \n b", "a and b"},
        {"a & & b", "a and and b"},
        {"Time:  10:30", "Time - 10 - 30"},
        {"Version 2.0: notes", "Version 2 0 - notes"},
        {"Step 1: plan.", "Step 1 - plan"},
        {"Notes...", "Notes"},
        {"...", ""},
        {"What is 2+2?", "What is 2+2 "},
        {"Plan 2024/25 (final)", "Plan 2024 25 final "},
        {"a_b=c+d-e", "a_b=c+d-e"},
        {"\U0001F389 Party", " Party"},
        {"\u4F60\u597D\u4E16\u754C", " "},
        {"R\u00E9sum\u00E9 tips...", "R sum tips"},
        {"", ""},
        // Dots before a final line break go too, and the break becomes a blank.
        {"Notes..\n", "Notes "},
        {"Notes..\r\n", "Notes "},
        {"Notes..\u2028", "Notes "},
        {"Notes.\n\n", "Notes "},
        {"a.b\\c/d", "a b c d"},
        {"line\none\r\ttwo", "line one two"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        std::string scrubbed = Filename::scrub(c.input);
        EXPECT_EQ(scrubbed, c.expected);
        // Holds for every row: two blanks never meet, and no dot, round bracket, slash or line
        // break survives.
        EXPECT_EQ(scrubbed.find("  "), std::string::npos);
        EXPECT_EQ(scrubbed.find_first_of(".()/\\\n\r\t\v\f"), std::string::npos);
    }
}

TEST(FilenameTest, RemoveExtension) {
    // The cut is at the last dot, so "a.." loses one dot and ".hidden" loses everything.
    const std::vector<TextCase> cases = {
        {"a.b.c", "a.b"},
        {".hidden", ""},
        {"noext", "noext"},
        {"a.", "a"},
        {"a..", "a."},
        {"Title (1).md", "Title (1)"},
        {"", ""},
        // A line break before the last dot: the name stays whole.
        {"line\nbreak.md", "line\nbreak.md"},
        {"line\u0085break.md", "line\u0085break.md"},
        // A line break after the last dot does not matter.
        {"name.m\nd", "name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(Filename::removeExtension(c.input), c.expected);
    }
}

TEST(FilenameTest, ParsesAndNumbers) {
    // next and afterNext are the names after one and two calls of next(); an empty next marks a
    // row whose number cannot be raised.
    struct Case {
        std::string name;
        std::string base;
        int idx;
        bool hasDot;
        std::string ext;
        std::string next;
        std::string afterNext;
    };
    // A number counts when it stands in brackets right before the last dot, or at the end if there
    // is no dot, and has no leading zero; "(0)" and "(007)" therefore stay in the base and idx is
    // 0. The base keeps its trailing blank, "Title " for "Title (1).md", and hasDot tells "a."
    // from "a", whose extensions are both empty.
    const std::vector<Case> cases = {
        {"Title.md", "Title", 0, true, "md", "Title (1).md", "Title (2).md"},
        {"Title (1).md", "Title ", 1, true, "md", "Title (2).md", "Title (3).md"},
        {"Title(3).md", "Title", 3, true, "md", "Title (4).md", "Title (5).md"},
        {".md", "", 0, true, "md", "(1).md", "(2).md"},
        {"a", "a", 0, false, "", "a (1)", "a (2)"},
        {"a.", "a", 0, true, "", "a (1).", "a (2)."},
        {"a.b.md", "a.b", 0, true, "md", "a.b (1).md", "a.b (2).md"},
        {"Title (0).md", "Title (0)", 0, true, "md", "Title (0) (1).md", "Title (0) (2).md"},
        {"x (007).md", "x (007)", 0, true, "md", "x (007) (1).md", "x (007) (2).md"},
        {"Report (12)", "Report ", 12, false, "", "Report (13)", "Report (14)"},
        {"Q and A - DnD rules .md", "Q and A - DnD rules ", 0, true, "md", "Q and A - DnD rules (1).md",
         "Q and A - DnD rules (2).md"},
        {"", "", 0, false, "", "(1)", "(2)"},
        {"(5)", "", 5, false, "", "(6)", "(7)"},
        {"a(1)(2).md", "a(1)", 2, true, "md", "a(1) (3).md", "a(1) (4).md"},
        // A number that does not stand right before the last dot stays in the base.
        {"a (1).b.md", "a (1).b", 0, true, "md", "a (1).b (1).md", "a (1).b (2).md"},
        {"a.b(1)", "a", 0, true, "b(1)", "a (1).b(1)", "a (2).b(1)"},
        {"big (2147483647).md", "big ", 2147483647, true, "md", "", ""},
        // A line break after the last dot belongs to the extension.
        {"a.m\nd", "a", 0, true, "m\nd", "a (1).m\nd", "a (2).m\nd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MaybeNumbered parsed(c.name);
        // Parsing loses nothing: "Title(3).md" comes back without the blank that next() would put
        // in.
        EXPECT_EQ(parsed.toString(), c.name);
        EXPECT_EQ(parsed.base(), c.base);
        EXPECT_EQ(parsed.idx(), c.idx);
        EXPECT_EQ(parsed.hasDot(), c.hasDot);
        EXPECT_EQ(parsed.ext(), c.ext);
        if (c.next.empty()) {
            // 2147483647 is the largest 32-bit int, so counting up throws instead of wrapping
            // round.
            EXPECT_THROW(parsed.next(), util::RangeError);
            continue;
        }
        // One blank stands before the new number whether the base ended in one or not, and none
        // after an empty base: "Title(3).md" gives "Title (4).md", ".md" gives "(1).md".
        MaybeNumbered next = parsed.next();
        EXPECT_EQ(next.toString(), c.next);
        EXPECT_EQ(next.next().toString(), c.afterNext);
    }
}

TEST(FilenameTest, ParseFailures) {
    try {
        MaybeNumbered parsed("two\nlines.md");
        FAIL() << "parsed " << parsed.toString();
    } catch (const util::Error& e) {
        EXPECT_STREQ(e.what(), "Filename parse failure: [two\nlines.md]");
    }
    // U+2029 counts as a line break too, and here the name has no dot at all.
    EXPECT_THROW(MaybeNumbered("line\u2029break"), util::Error);
    // One more than a 32-bit int can hold: the number is reported as out of range, not left in the
    // base as "(007)" is.
    EXPECT_THROW(MaybeNumbered("n (2147483648).md"), util::RangeError);
}

TEST(FilenameTest, BuildingConstructorAssemblesTheName) {
    // Here -1 stands for no number and 0 is written out as "(0)", unlike idx() of a parsed name,
    // where 0 means that no number was found. A blank at the end of the base is not doubled:
    // "Title " and 4 give "Title (4)".
    EXPECT_EQ(MaybeNumbered("Title", -1, true, "md").toString(), "Title.md");
    EXPECT_EQ(MaybeNumbered("Title", 0, true, "md").toString(), "Title (0).md");
    EXPECT_EQ(MaybeNumbered("Title ", 4, false, "").toString(), "Title (4)");
    EXPECT_EQ(MaybeNumbered("", 1, true, "").toString(), "(1).");
}

TEST(FilenameTest, Deconflict) {
    testsupport::TempDir dir;
    const auto title = dir.path() / "Title.md";
    EXPECT_EQ(Filename::deconflict(title), title);
    // A free name is returned without being parsed.
    EXPECT_EQ(Filename::deconflict(dir.path() / "two\nlines.md"), dir.path() / "two\nlines.md");

    testsupport::writeFile(title, "x");
    // The answer depends on what exists at the time of the call, so the test creates the name it
    // was given before it asks again.
    EXPECT_EQ(Filename::deconflict(title), dir.path() / "Title (1).md");
    testsupport::writeFile(dir.path() / "Title (1).md", "x");
    EXPECT_EQ(Filename::deconflict(title), dir.path() / "Title (2).md");

    // The first free number wins even when a higher one is taken.
    std::filesystem::remove(dir.path() / "Title (1).md");
    testsupport::writeFile(dir.path() / "Title (2).md", "x");
    EXPECT_EQ(Filename::deconflict(title), dir.path() / "Title (1).md");

    // A folder takes the name as well as a file does; a dangling link does not.
    std::filesystem::create_directory(dir.path() / "Folder.md");
    EXPECT_EQ(Filename::deconflict(dir.path() / "Folder.md"), dir.path() / "Folder (1).md");
    std::filesystem::create_symlink(dir.path() / "missing", dir.path() / "Link.md");
    // The link's target is missing and the name comes back unchanged, so the target decides
    // whether a name is taken, not the link.
    EXPECT_EQ(Filename::deconflict(dir.path() / "Link.md"), dir.path() / "Link.md");

    // Numbering goes on from the number the taken name carries.
    testsupport::writeFile(dir.path() / "Report (7).md", "x");
    // "Report (1).md" is free as well, but lower numbers are not tried.
    EXPECT_EQ(Filename::deconflict(dir.path() / "Report (7).md"), dir.path() / "Report (8).md");

    // A name longer than the file system allows counts as free.
    const auto tooLong = dir.path() / (std::string(300, 'x') + ".md");
    // The name has 303 bytes, above the 255 that common file systems take; the path is returned
    // and no exception leaves the call.
    EXPECT_EQ(Filename::deconflict(tooLong), tooLong);
}
