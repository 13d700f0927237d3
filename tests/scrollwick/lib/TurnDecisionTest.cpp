// What a conversation's turn does, from the conversation, the selection, the options and its
// earlier note; and which earlier note a conversation has when the scan finds several.

#include <gtest/gtest.h>

#include <memory>

#include "RunFixture.hpp"
#include "scrollwick/lib/EarlierNotes.hpp"
#include "scrollwick/lib/TurnDecision.hpp"

namespace {

using namespace runfixture;
using scrollwick::lib::EarlierNote;
using scrollwick::lib::EarlierNotes;
using scrollwick::lib::Selection;
using scrollwick::lib::TurnDecision;
using Kind = TurnDecision::Kind;
using Outcome = scrollwick::lib::NotePlan::Outcome;
using openai::chatgpt::types::Conversation;
using openai::chatgpt::types::Instant;

// Conversation times are seconds as well, so an update time of 1600 and at(1600) are the same
// moment.
Instant at(long long seconds) { return Instant(std::chrono::seconds(seconds)); }

Conversation conversation(std::optional<double> created, std::optional<double> updated,
                          bool archived = false) {
    Conversation c;
    c.conversation_id = "c1";
    c.create_time = created;
    c.update_time = updated;
    c.is_archived = archived;
    return c;
}

TEST(TurnDecision, FromConversationSelectionOptionsAndEarlierNote) {
    testsupport::TempDir dir;
    // The earlier note lies in another folder and has another name than the default path, so the
    // resulting path tells which of the two was chosen.
    testsupport::writeFile(dir.path() / "moved/Earlier.md", "---\nchatGPT_conversation_id: c1\n---\n");
    const obsidian::Note note(dir.path() / "moved/Earlier.md");
    const fs::path defaultPath = dir.path() / "2024/03/2024-03-01/Title.md";
    Selection filters;
    // 1500 passes this selection, 999 falls out at the start and 2000 at the end: the end itself
    // is already outside. A row with {} as its selection filters nothing.
    filters.skipArchived = true;
    filters.start = at(1000);
    filters.end = at(2000);

    // The earlier note is held by pointer, so the note above must outlive the table. The field
    // dropped is set just for the Dropped kind.
    struct Case {
        const char* name;
        Conversation conversation;
        Selection selection;
        bool force;
        std::optional<EarlierNote> earlier;
        Kind kind;
        std::optional<Outcome> dropped;
        fs::path notePath;
    };
    // The "archived first" row would fit several outcomes: it was created at 500, before the
    // start, and its earlier note of 9999 is newer than its update at 600. That SkippedArchived
    // comes out fixes the order of the checks. Among the earlier notes, 1600 against an update at
    // 1600 is up to date, while 1599 or no time at all means a rewrite.
    const Case cases[] = {
        {"new", conversation(1500, 1600), {}, false, std::nullopt, Kind::New, std::nullopt, defaultPath},
        {"archived first",
         conversation(500, 600, true),
         filters,
         false,
         EarlierNote{&note, at(9999)},
         Kind::Dropped,
         Outcome::SkippedArchived,
         {}},
        {"before the start",
         conversation(999, 1600),
         filters,
         false,
         std::nullopt,
         Kind::Dropped,
         Outcome::SkippedAfter,
         {}},
        {"undated under a start",
         conversation(std::nullopt, 1600),
         filters,
         false,
         std::nullopt,
         Kind::Dropped,
         Outcome::SkippedAfter,
         {}},
        {"at the end",
         conversation(2000, 2100),
         filters,
         false,
         std::nullopt,
         Kind::Dropped,
         Outcome::SkippedBefore,
         {}},
        {"earlier note as new", conversation(1500, 1600), filters, false, EarlierNote{&note, at(1600)},
         Kind::UpToDate, std::nullopt, note.path()},
        {"earlier note older",
         conversation(1500, 1600),
         {},
         false,
         EarlierNote{&note, at(1599)},
         Kind::Rewrite,
         std::nullopt,
         note.path()},
        {"earlier note without a time",
         conversation(1500, 1600),
         {},
         false,
         EarlierNote{&note, std::nullopt},
         Kind::Rewrite,
         std::nullopt,
         note.path()},
        {"no update time: the creation counts",
         conversation(1500, std::nullopt),
         {},
         false,
         EarlierNote{&note, at(1500)},
         Kind::UpToDate,
         std::nullopt,
         note.path()},
        {"forced",
         conversation(1500, 1600),
         {},
         true,
         EarlierNote{&note, at(1600)},
         Kind::Rewrite,
         std::nullopt,
         note.path()},
    };
    for (const Case& c : cases) {
        // Force is read from the run's options and not from the selection, so each row gets an
        // options object of its own.
        RunOptions options;
        options.zip = dir.path() / "export.zip";
        options.output = dir.path();
        options.force = c.force;
        const auto cmd = makeOptions(options);
        const TurnDecision decision =
            TurnDecision::decide(c.conversation, c.selection, *cmd, c.earlier, defaultPath);
        EXPECT_EQ(decision.kind, c.kind) << c.name;
        EXPECT_EQ(decision.dropped, c.dropped) << c.name;
        // A dropped conversation has an empty path. An up-to-date one still names its earlier
        // note, although nothing is written.
        EXPECT_EQ(decision.notePath, c.notePath) << c.name;
        EXPECT_EQ(decision.writes(), c.kind == Kind::New || c.kind == Kind::Rewrite) << c.name;
    }
}

TEST(EarlierNotes, TheLastNoteOfAnIdAndTheFirstIndexWin) {
    testsupport::TempDir dir;
    // Writes a small file and returns a shared note on it, so that the test can later compare
    // pointers to see which note was kept.
    auto note = [&](const std::string& name) {
        testsupport::writeFile(dir.path() / name, "text\n");
        return std::make_shared<const obsidian::Note>(dir.path() / name);
    };
    EarlierNotes earlier;
    const auto first = note("first.md");
    const auto second = note("second.md");
    EXPECT_EQ(earlier.add(first, "c1", at(10)), EarlierNotes::Taken::Conversation);
    // A note without a conversation id is taken as the index, but just the first one; the later
    // "other index.md" is ignored.
    EXPECT_EQ(earlier.add(note("index.md"), std::nullopt, std::nullopt), EarlierNotes::Taken::Index);
    // The second note has the older time, 5 against 10, and still replaces the first: the order of
    // adding decides, not the time.
    EXPECT_EQ(earlier.add(second, "c1", at(5)), EarlierNotes::Taken::Conversation);
    EXPECT_EQ(earlier.add(note("other index.md"), std::nullopt, std::nullopt), EarlierNotes::Taken::Ignored);

    EXPECT_EQ(earlier.byId().size(), 1u);
    EXPECT_EQ(earlier.byId().at("c1"), second);
    ASSERT_TRUE(earlier.index().has_value());
    EXPECT_EQ(earlier.index()->path().filename(), "index.md");
    const auto found = earlier.of(conversation(1, 2));
    ASSERT_TRUE(found.has_value());
    // The same object is expected here, not merely an equal note, and its time must have been
    // replaced along with it.
    EXPECT_EQ(found->note, second.get());
    EXPECT_EQ(found->updated, at(5));
    Conversation unknown = conversation(1, 2);
    unknown.conversation_id = "c2";
    EXPECT_FALSE(earlier.of(unknown).has_value());
    // A conversation without an id is looked up without failing and, like one with an unknown id,
    // has no earlier note.
    unknown.conversation_id.reset();
    EXPECT_FALSE(earlier.of(unknown).has_value());
}

}  // namespace
