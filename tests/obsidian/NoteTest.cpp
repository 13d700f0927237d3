/*
 * Writes notes into a temporary folder, opens them as Note objects and checks what the typed
 * readers return. A reader gives no value when its key is missing or empty. Failures come at two
 * moments: a file that cannot be read or is not UTF-8 fails in the constructor with an I/O error,
 * while a malformed time fails only when that time is asked for. The remaining tests fix the form
 * of the path and the effect of a byte-order mark.
 */
#include "obsidian/Note.hpp"

#include "scrollwick/helpers/DateTimeParseError.hpp"
#include "support/TestSupport.hpp"
#include "util/Exceptions.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using obsidian::Note;
using openai::chatgpt::types::Instant;
using testsupport::TempDir;
using testsupport::writeFile;
using namespace std::chrono;

namespace {

// A note as the conversion writes it.
const char* const WRITTEN_NOTE =
    "---\n"
    "chatGPT_conversation_id: \"66f9a0c1-0d2c-8005-b7a4-39c5d9e2f1aa\"\n"
    "chatGPT_conversation_title: \"Path C:\\\\tmp and \\\"quotes\\\"\"\n"
    "chatGPT_is_archived: false\n"
    "chatGPT_create_time: 2024-03-15T14:03:05-04:00\n"
    "chatGPT_update_time: 2024-03-16T09:05:00Z\n"
    "chatGPT_converted_time: 2024-10-01T08:30:12.345678-04:00\n"
    "chatGPT_dates:\n"
    "  - 2024-03-15\n"
    "  - 2024-03-16\n"
    "tags: chatGPT_conversation\n"
    "---\n"
    "*Chat started March 15, 2024, 2:03:05\u202FPM EDT*\n"
    "\n---\n# User\nchatGPT_conversation_id: \"not-front-matter\"\n";

// The file name is fixed, so calls with the same folder reuse one path. The folder must outlive
// the call because the caller owns it.
Note noteWith(const TempDir& dir, const std::string& text) {
    writeFile(dir.path() / "note.md", text);
    return Note(dir.path() / "note.md");
}

// Every line passed in must end with its own line break, or the closing hyphens would run on from
// the last value.
std::string frontMatter(const std::string& lines) { return "---\n" + lines + "---\nbody\n"; }

}  // namespace

TEST(NoteTest, ReadsAWrittenNote) {
    TempDir dir;
    Note note = noteWith(dir, WRITTEN_NOTE);
    // The body repeats this key with another value after a second "---". As later values win
    // within front matter, the old value here proves that reading stopped at the first closer.
    EXPECT_EQ(note.yamlString("chatGPT_conversation_id"), "66f9a0c1-0d2c-8005-b7a4-39c5d9e2f1aa");
    EXPECT_EQ(note.yamlString("chatGPT_conversation_title"), "Path C:\\tmp and \"quotes\"");
    EXPECT_EQ(note.yamlBoolean("chatGPT_is_archived"), false);
    EXPECT_EQ(note.yamlInstant("chatGPT_update_time"), sys_days(2024y / 3 / 16) + hours(9) + minutes(5));
    // 14:03:05 at offset -04:00 is 18:03:05 UTC.
    EXPECT_EQ(note.yamlInstant("chatGPT_create_time"),
              sys_days(2024y / 3 / 15) + hours(18) + minutes(3) + seconds(5));
    // 08:30:12.345678 at -04:00 becomes 12:30:12 UTC; the fraction is dropped, not rounded.
    EXPECT_EQ(note.yamlInstant("chatGPT_converted_time"),
              sys_days(2024y / 10 / 1) + hours(12) + minutes(30) + seconds(12));
    // For a list, getFirst gives the first entry, while yaml() holds them all.
    EXPECT_EQ(note.getFirst("chatGPT_dates"), "2024-03-15");
    EXPECT_EQ(note.yaml().at("chatGPT_dates"), (std::vector<std::string>{"2024-03-15", "2024-03-16"}));
    // Eight distinct keys stand between the hyphens; a key taken from the body or from a list line
    // would change the count.
    EXPECT_EQ(note.yaml().size(), 8u);
    // Keys are exact in letter case.
    EXPECT_EQ(note.getFirst("chatgpt_conversation_id"), std::nullopt);
}

// Covers an empty file, a file without front matter and keys with blank values. The boolean reader
// must return no value rather than false, and the instant reader must not treat a blank as a
// malformed time.
TEST(NoteTest, ReadersOfAMissingOrEmptyValueGiveNothing) {
    TempDir dir;
    for (const std::string& text : {std::string(), std::string("# No front matter\n"),
                                    frontMatter("chatGPT_update_time:\nchatGPT_conversation_index:\n")}) {
        SCOPED_TRACE(text);
        Note note = noteWith(dir, text);
        for (const char* key :
             {"chatGPT_conversation_id", "chatGPT_update_time", "chatGPT_conversation_index"}) {
            EXPECT_EQ(note.getFirst(key), std::nullopt);
            EXPECT_EQ(note.yamlString(key), std::nullopt);
            EXPECT_EQ(note.yamlBoolean(key), std::nullopt);
            EXPECT_EQ(note.yamlInstant(key), std::nullopt);
        }
    }
}

// True is the word in the tested spellings, with or without quotes; every other value tried is
// false, not missing. "true " is false because trailing blanks belong to the value.
TEST(NoteTest, YamlBoolean) {
    TempDir dir;
    const std::vector<std::pair<std::string, bool>> cases = {
        {"true", true}, {"True", true},   {"TRUE", true}, {"\"true\"", true},
        {"yes", false}, {"false", false}, {"1", false},   {"true ", false}};
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(value);
        Note note = noteWith(dir, frontMatter("chatGPT_conversation_index: " + value + "\n"));
        EXPECT_EQ(note.yamlBoolean("chatGPT_conversation_index"), expected);
    }
}

// All four spellings name 18:03:05 UTC. The tag "!!timestamp " is accepted in front, quotes are
// removed first, and the fraction .75 is dropped.
TEST(NoteTest, YamlInstant) {
    TempDir dir;
    const Instant t = sys_days(2024y / 3 / 15) + hours(18) + minutes(3) + seconds(5);
    for (std::string value : {"2024-03-15T14:03:05-04:00", "!!timestamp 2024-03-15T14:03:05-04:00",
                              "\"2024-03-15T18:03:05Z\"", "2024-03-15T18:03:05.75Z"}) {
        SCOPED_TRACE(value);
        Note note = noteWith(dir, frontMatter("chatGPT_update_time: " + value + "\n"));
        EXPECT_EQ(note.yamlInstant("chatGPT_update_time"), t);
    }
    // Each value breaks one rule: a T and an offset are required, the tag may stand once, at the
    // very start and with a single blank, and nothing may follow the time.
    for (std::string value : {"2024-03-15 14:03:05", "!!timestamp  2024-03-15T18:03:05Z",
                              "!!timestamp !!timestamp 2024-03-15T18:03:05Z",
                              "x !!timestamp 2024-03-15T18:03:05Z", "2024-03-15T18:03:05Z  "}) {
        SCOPED_TRACE(value);
        Note note = noteWith(dir, frontMatter("chatGPT_update_time: " + value + "\n"));
        // The note itself opens without complaint; the exception comes from the reader.
        EXPECT_THROW(note.yamlInstant("chatGPT_update_time"), scrollwick::helpers::DateTimeParseError);
        // A bad time is not a failure to read the note.
        try {
            // The I/O clause stands first because clauses are tried in order. The error must also
            // be a util::Error: any other type would escape both clauses and fail the test.
            note.yamlInstant("chatGPT_update_time");
        } catch (const util::IoError&) {
            ADD_FAILURE() << "an unreadable time is not an I/O error";
        } catch (const util::Error&) {
        }
    }
}

// The dot parts are folded away, and a relative path is resolved against the current folder. The
// content "x" shows that a note needs no front matter to be opened.
TEST(NoteTest, PathIsNormalizedAndAbsolute) {
    TempDir dir;
    writeFile(dir.path() / "sub" / "note.md", "x");
    Note note(dir.path() / "sub" / "." / ".." / "sub" / "note.md");
    EXPECT_EQ(note.path(), dir.path() / "sub" / "note.md");

    auto relative = std::filesystem::relative(dir.path() / "sub" / "note.md");
    // With an absolute path the check below would say nothing about relative ones, so the test
    // stops here.
    ASSERT_TRUE(relative.is_relative());
    EXPECT_EQ(Note(relative).path(), dir.path() / "sub" / "note.md");
}

// A missing file and a folder both fail in the constructor, and the message must hold the path in
// double quotes.
TEST(NoteTest, UnreadableFilesAreIoErrorsNamingTheFile) {
    TempDir dir;
    std::filesystem::create_directory(dir.path() / "folder.md");
    for (const auto& path : {dir.path() / "missing.md", dir.path() / "folder.md"}) {
        SCOPED_TRACE(path.string());
        try {
            Note note(path);
            ADD_FAILURE() << "read " << note.path();
        } catch (const util::IoError& e) {
            EXPECT_NE(std::string(e.what()).find("\"" + path.string() + "\""), std::string::npos) << e.what();
        }
    }
}

TEST(NoteTest, InvalidUtf8IsAnIoError) {
    TempDir dir;
    // The bad byte is in the body, behind valid front matter, so the whole file has to be checked.
    // The byte E9 announces two continuation bytes, but a line break follows.
    writeFile(dir.path() / "bad.md", frontMatter("chatGPT_conversation_id: \"abc\"\n") + "caf\xE9\n");
    try {
        Note note(dir.path() / "bad.md");
        ADD_FAILURE() << "read " << note.path();
    } catch (const util::IoError& e) {
        std::string message = e.what();
        EXPECT_NE(message.find("\"" + (dir.path() / "bad.md").string() + "\""), std::string::npos) << message;
        EXPECT_NE(message.find("UTF-8"), std::string::npos) << message;
    }
}

// The mark is valid UTF-8, so the note opens without an error. It stands before the first hyphen,
// though, so the first line is not an opener and no key is found.
TEST(NoteTest, ByteOrderMarkHidesTheFrontMatter) {
    TempDir dir;
    Note note = noteWith(dir, "\xEF\xBB\xBF" + frontMatter("chatGPT_conversation_id: \"abc\"\n"));
    EXPECT_TRUE(note.yaml().empty());
}
