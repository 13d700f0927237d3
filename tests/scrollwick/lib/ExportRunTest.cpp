// Whole export runs driven with an options object: the events views hear, which notes are
// written where, and what happens when something fails on the way.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include "support/TestSupport.hpp"

#include <csignal>
#include <string>

#include "RunFixture.hpp"
#include "openai/chatgpt/types/ConversationsReader.hpp"
#include "scrollwick/lib/MissingEntryError.hpp"
#include "scrollwick/rendering/DefaultRenderer.hpp"
#include "support/ZipWriter.hpp"
#include "util/Exceptions.hpp"

namespace {

using namespace runfixture;
using Lines = std::vector<std::string>;
namespace chrono = std::chrono;

// The index lies at the top of the vault. In the expected file lists its capital M puts it after
// the dated folders and before names in small letters.
const std::string INDEX = "My ChatGPT Conversations.md";

// The closing line "written by hand" is a marker: it disappears when the export rewrites the note.
// An empty updateTime leaves the whole time line out. Ids and titles go in unescaped, so they must
// not contain quotes.
std::string earlierNote(const std::string& id, const std::string& title, const std::string& updateTime) {
    std::string note =
        "---\nchatGPT_conversation_id: \"" + id + "\"\nchatGPT_conversation_title: \"" + title + "\"\n";
    if (!updateTime.empty()) note += "chatGPT_update_time: " + updateTime + "\n";
    return note + "---\nwritten by hand\n";
}

std::vector<std::string> filesBelow(const fs::path& root) {
    std::vector<std::string> files;
    // snapshot gives folders the content "dir". A file holding exactly that text would be left out
    // as well.
    for (const auto& [path, content] : snapshot(root))
        if (content != "dir") files.push_back(path);
    return files;
}

chrono::year_month_day date(int y, unsigned m, unsigned d) {
    return chrono::year{y} / chrono::month{m} / chrono::day{d};
}

TEST(ExportRun, EventsComeInTheOrderOfTheRun) {
    Workspace ws;
    ws.write("old/B.md", earlierNote("b", "B", "2024-03-10T12:00:00-04:00"));
    ConversationSpec a =
        simpleConversation("a", "A", epoch(2024, 3, 5, 9, 0, 0, -300), epoch(2024, 3, 5, 10, 0, 0, -300));
    a.archived = true;
    // Updated at the very moment stored in old/B.md, since epoch without a last argument matches
    // the -04:00 of the note. Equal times mean there is nothing to update.
    ConversationSpec b =
        simpleConversation("b", "B", epoch(2024, 3, 6, 9, 0, 0, -300), epoch(2024, 3, 10, 12, 0, 0));
    ConversationSpec c =
        simpleConversation("c", "C", epoch(2024, 3, 12, 9, 0, 0), epoch(2024, 3, 12, 9, 0, 0));
    ConversationSpec d =
        simpleConversation("d", "D", epoch(2024, 2, 1, 9, 0, 0, -300), epoch(2024, 2, 1, 9, 0, 0, -300));
    ConversationSpec e = simpleConversation("e", "E", epoch(2024, 4, 1, 9, 0, 0), epoch(2024, 4, 1, 9, 0, 0));
    RunOptions options = ws.options();
    options.skipArchived = true;
    options.after = date(2024, 3, 1);
    // The limit itself is excluded, so e, created on 1 April, is dropped.
    options.before = date(2024, 4, 1);
    // Passed in from latest to earliest. The events must nevertheless follow the creation times:
    // d, a, b, c, e.
    const RecordingView view = ws.run({e, d, c, b, a}, options);

    EXPECT_EQ(view.lines, (Lines{
                              "EXPORT_STARTED",
                              "ZIP_LOADING_STARTED",
                              "ZIP_LOADING_FINISHED",
                              "PREV_EXPORT_SCAN_STARTED",
                              "PREV_EXPORT_CONV_FOUND old/B.md",
                              "PREV_EXPORT_SCAN_FINISHED",
                              "CONV_LIST_PROCESSING_STARTED",
                              "SKIPPED_CONV_AFTER d",
                              "SKIPPED_ARCHIVED a",
                              "SKIPPED_CONV_NOUPDATE b",
                              "CONV_EXPORTED c 2024/03/2024-03-12/C.md",
                              "SKIPPED_CONV_BEFORE e",
                              "CONV_LIST_PROCESSING_FINISHED",
                              "WROTE_INDEX",
                              "EXPORT_FINISHED",
                          }));
    // gtest evaluates the message just when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(view.brokenPromises.empty()) << view.brokenPromises.front();
    // The skipped conversations leave no files behind, and old/B.md stays where it was.
    EXPECT_EQ(filesBelow(ws.vault()), (Lines{"2024/03/2024-03-12/C.md", INDEX, "old/B.md"}));
}

TEST(ExportRun, ViewsHearEveryEventInTheOrderTheyWereAdded) {
    struct Tagged : Scrollwick::View {
        Tagged(std::string tag, Lines& log) : tag(std::move(tag)), log(log) {}
        void accept(Scrollwick::Event event, const State&) override { log.push_back(tag + eventName(event)); }
        std::string tag;
        // A reference, so both views write into one log and their turns can be compared.
        Lines& log;
    };
    Workspace ws;
    writeExport(ws.zip(), {});
    std::filesystem::create_directories(ws.vault());
    auto options = makeOptions(ws.options());
    Lines log;
    Tagged first("1:", log);
    Tagged second("2:", log);
    TestRun run(*options);
    run.addView(first);
    run.addView(second);
    // Adding a view twice makes it hear each event twice, once in each of its places in the order.
    run.addView(first);
    run.export_();

    // Three registrations hear nine events each: an empty export has no conversation events, and
    // the empty vault yields no found notes. The assertion also keeps the loop's i + 1 and i + 2
    // within the log.
    ASSERT_EQ(log.size(), 3u * 9u);
    for (std::size_t i = 0; i < log.size(); i += 3) {
        const std::string event = log[i].substr(2);
        EXPECT_EQ(log[i], "1:" + event);
        EXPECT_EQ(log[i + 1], "2:" + event);
        EXPECT_EQ(log[i + 2], "1:" + event);
    }
}

TEST(ExportRun, UpdateCheckDecidesWhetherAnEarlierNoteIsRewritten) {
    struct Case {
        const char* name;
        // The update time written in the earlier note; empty means that the note has no such line.
        std::string stored;
        bool force;
        bool rewritten;
    };
    const double updated = epoch(2024, 3, 10, 12, 0, 0);
    // The times are compared as moments, not as text: 16:00:01Z is 12:00:01 at -04:00, one second
    // after the update. A missing or unreadable time counts as out of date.
    const Case cases[] = {
        {"stored time equal", "2024-03-10T12:00:00-04:00", false, false},
        {"stored time later", "2024-03-10T16:00:01Z", false, false},
        {"stored time a second earlier", "2024-03-10T11:59:59-04:00", false, true},
        {"no stored time", "", false, true},
        {"stored time unreadable", "yesterday", false, true},
        {"forced", "2024-03-10T12:00:00-04:00", true, true},
    };
    for (const Case& c : cases) {
        Workspace ws;
        ws.write("Mine.md", earlierNote("x", "X", c.stored));
        RunOptions options = ws.options();
        options.force = c.force;
        // Created an hour before the update. If the creation time were compared instead, the note
        // stored at 11:59:59 would wrongly look current.
        const RecordingView view = ws.run({simpleConversation("x", "X", updated - 3600, updated)}, options);
        // Seven events come before the first conversation here, because the scan reports one
        // earlier note. Without such a note the first conversation is at index 6.
        EXPECT_EQ(view.lines[7], c.rewritten ? "CONV_EXPORTED x Mine.md" : "SKIPPED_CONV_NOUPDATE x")
            << c.name;
        // The marker line must be gone exactly when a rewrite is expected, so the event is checked
        // against the file itself.
        EXPECT_EQ(ws.read("Mine.md").find("written by hand") == std::string::npos, c.rewritten) << c.name;
    }

    // Without an update time the creation time counts.
    Workspace ws;
    ws.write("Mine.md", earlierNote("x", "X", "2024-03-10T12:00:00-04:00"));
    ConversationSpec noUpdate = simpleConversation("x", "X", updated, updated);
    noUpdate.updated.reset();
    // Keeps what the run prints to stderr about this conversation out of the test output.
    testing::internal::CaptureStderr();
    EXPECT_EQ(ws.run({noUpdate}).lines[7], "SKIPPED_CONV_NOUPDATE x");
    testing::internal::GetCapturedStderr();
}

TEST(ExportRun, ANoteMovedAndRenamedByTheUserIsFoundAndRewrittenInPlace) {
    Workspace ws;
    const double created = epoch(2024, 3, 15, 14, 0, 0);
    ws.write("Projects/trip notes (mine).md", earlierNote("trip", "Trip ideas", "2024-03-15T14:00:00-04:00"));
    ws.write("Top level.md", earlierNote("top", "Top", "2024-03-15T14:00:00-04:00"));
    // Both were created at the same moment, and the events below are expected in the order of the
    // titles: "Top" before "Trip ideas, renamed". Each was updated 60 seconds after its stored
    // time, so both are rewritten.
    const RecordingView view =
        ws.run({simpleConversation("trip", "Trip ideas, renamed", created, created + 60),
                simpleConversation("top", "Top", created, created + 60)});

    // Two found notes push the start of the conversation list from index 5 to index 7.
    EXPECT_EQ(view.lines[7], "CONV_LIST_PROCESSING_STARTED");
    EXPECT_EQ(view.lines[8], "CONV_EXPORTED top Top level.md");
    EXPECT_EQ(view.lines[9], "CONV_EXPORTED trip Projects/trip notes (mine).md");
    // The new title changes no file name, and no second note appears at the default dated path.
    EXPECT_EQ(filesBelow(ws.vault()), (Lines{INDEX, "Projects/trip notes (mine).md", "Top level.md"}));
    const std::string moved = ws.read("Projects/trip notes (mine).md");
    EXPECT_NE(moved.find("chatGPT_conversation_title: \"Trip ideas, renamed\"\n"), std::string::npos);
    // The link starts from the note's own folder, hence the "../" here and none for the note at
    // the top. Spaces become %20.
    EXPECT_NE(moved.find("*[Conversation Index](../My%20ChatGPT%20Conversations.md)*\n"), std::string::npos);
    EXPECT_NE(ws.read("Top level.md").find("*[Conversation Index](My%20ChatGPT%20Conversations.md)*\n"),
              std::string::npos);
    // Parentheses in the file name stay as they are inside the link.
    EXPECT_NE(ws.read(INDEX).find("  - [Trip ideas, renamed](Projects/trip%20notes%20(mine).md)\n"),
              std::string::npos);
}

TEST(ExportRun, NewNotesTakeNumberedNamesWhenTheirNameIsTaken) {
    Workspace ws;
    const double t = epoch(2024, 3, 15, 14, 0, 0);
    // Has no conversation id, so the scan does not report it and the first conversation stays at
    // index 6. It still occupies the name.
    ws.write("2024/03/2024-03-15/Plans.md", "not a note of ours\n");
    const std::vector<ConversationSpec> twins = {simpleConversation("p1", "Plans", t, t),
                                                 simpleConversation("p2", "Plans", t, t)};
    const RecordingView view = ws.run(twins);
    // The first twin is really written, which is why the second has to move on to (2).
    EXPECT_EQ(view.lines[6], "CONV_EXPORTED p1 2024/03/2024-03-15/Plans (1).md");
    EXPECT_EQ(view.lines[7], "CONV_EXPORTED p2 2024/03/2024-03-15/Plans (2).md");
    EXPECT_EQ(ws.read("2024/03/2024-03-15/Plans.md"), "not a note of ours\n");

    // In a dry run nothing is taken by the first, so both are reported at the same place.
    Workspace dry;
    RunOptions options = dry.options();
    options.dryrun = true;
    const RecordingView dryView = dry.run(twins, options);
    EXPECT_EQ(dryView.lines[6], "CONV_EXPORTED p1 2024/03/2024-03-15/Plans.md");
    EXPECT_EQ(dryView.lines[7], "CONV_EXPORTED p2 2024/03/2024-03-15/Plans.md");
}

TEST(ExportRun, WithoutScanOnlyTheNoteAtTheDefaultPathCounts) {
    Workspace ws;
    const double t = epoch(2024, 3, 15, 14, 0, 0);
    // The right id at the default path: this note is recognised without a scan, and its equal time
    // makes the run skip it.
    ws.write("2024/03/2024-03-15/Same.md", earlierNote("same", "Same", "2024-03-15T14:00:00-04:00"));
    // The default path of "Other" is held by a note with a different id. It must not be
    // overwritten, so the new note becomes "Other (1).md".
    ws.write("2024/03/2024-03-15/Other.md",
             earlierNote("someone else", "Other", "2024-03-15T14:00:00-04:00"));
    // Lies outside the default path, so it goes unnoticed and the conversation gets a second, new
    // note.
    ws.write("elsewhere/Moved.md", earlierNote("moved", "Moved", "2024-03-15T14:00:00-04:00"));
    ws.write("elsewhere/" + INDEX, "---\nchatGPT_conversation_index: true\n---\n");
    RunOptions options = ws.options();
    options.noscan = true;
    const RecordingView view =
        ws.run({simpleConversation("same", "Same", t, t), simpleConversation("other", "Other", t, t),
                simpleConversation("moved", "Moved", t, t)},
               options);

    // The three scan events are absent, and the conversations, created at the same moment, come in
    // the order of their titles.
    EXPECT_EQ(view.lines, (Lines{
                              "EXPORT_STARTED",
                              "ZIP_LOADING_STARTED",
                              "ZIP_LOADING_FINISHED",
                              "CONV_LIST_PROCESSING_STARTED",
                              "CONV_EXPORTED moved 2024/03/2024-03-15/Moved.md",
                              "CONV_EXPORTED other 2024/03/2024-03-15/Other (1).md",
                              "SKIPPED_CONV_NOUPDATE same",
                              "CONV_LIST_PROCESSING_FINISHED",
                              "WROTE_INDEX",
                              "EXPORT_FINISHED",
                          }));
    EXPECT_EQ(ws.read("elsewhere/Moved.md"), earlierNote("moved", "Moved", "2024-03-15T14:00:00-04:00"));
    // The index in the other folder is not taken over either: a new one is made at the top and the
    // old one keeps its content.
    EXPECT_TRUE(std::filesystem::exists(ws.vault() / INDEX));
    EXPECT_EQ(ws.read("elsewhere/" + INDEX), "---\nchatGPT_conversation_index: true\n---\n");
}

TEST(ExportRun, DateFiltersKeepTheAfterDateAndDropTheBeforeDate) {
    Workspace ws;
    const double midnight = epoch(2024, 3, 15, 0, 0, 0);
    // One second before midnight is still 14 March, which also shows in the dated folder of its
    // note below.
    ConversationSpec early = simpleConversation("early", "Early", midnight - 1, midnight - 1);
    ConversationSpec onTheDay = simpleConversation("on", "On the day", midnight, midnight);
    ConversationSpec undated = simpleConversation("undated", "Undated", 0, midnight);
    // With no creation time a conversation fails whichever date filter is set. Its update time at
    // midnight does not stand in for it, and it is listed first.
    undated.created.reset();
    testing::internal::CaptureStderr();

    RunOptions options = ws.options();
    // Keeps the vault free of notes, so the three runs start alike and their conversation events
    // begin at index 6.
    options.dryrun = true;
    options.after = date(2024, 3, 15);
    const Lines after(ws.run({early, onTheDay, undated}, options).lines);
    EXPECT_EQ(Lines(after.begin() + 6, after.begin() + 9),
              (Lines{"SKIPPED_CONV_AFTER undated", "SKIPPED_CONV_AFTER early",
                     "CONV_EXPORTED on 2024/03/2024-03-15/On the day.md"}));

    options.after.reset();
    options.before = date(2024, 3, 15);
    const Lines before(ws.run({early, onTheDay, undated}, options).lines);
    EXPECT_EQ(Lines(before.begin() + 6, before.begin() + 9),
              (Lines{"SKIPPED_CONV_BEFORE undated", "CONV_EXPORTED early 2024/03/2024-03-14/Early.md",
                     "SKIPPED_CONV_BEFORE on"}));

    // With the same day at both ends nothing can pass. The undated conversation fails both filters
    // and is reported under the after date, so that one is checked first.
    options.after = date(2024, 3, 15);
    const Lines both(ws.run({early, onTheDay, undated}, options).lines);
    EXPECT_EQ(Lines(both.begin() + 6, both.begin() + 9),
              (Lines{"SKIPPED_CONV_AFTER undated", "SKIPPED_CONV_AFTER early", "SKIPPED_CONV_BEFORE on"}));
    testing::internal::GetCapturedStderr();
}

TEST(ExportRun, ArchivedConversationsAreDroppedOnlyWhenAsked) {
    Workspace ws;
    const double t = epoch(2024, 3, 15, 14, 0, 0);
    // Thirty days before 15 March is 14 February, so the conversation is also too old for the
    // after date set below.
    ConversationSpec archived = simpleConversation("arch", "Archived", t - 86400 * 30, t);
    archived.archived = true;
    RunOptions options = ws.options();
    options.dryrun = true;
    options.after = date(2024, 3, 1);
    // Being archived makes no difference yet, and the date filter drops the conversation.
    EXPECT_EQ(ws.run({archived}, options).lines[6], "SKIPPED_CONV_AFTER arch");
    options.skipArchived = true;
    const RecordingView view = ws.run({archived}, options);
    // The archive check comes before the date check: the same conversation now fails both, and the
    // archive reason is the one reported.
    EXPECT_EQ(view.lines[6], "SKIPPED_ARCHIVED arch");
    EXPECT_EQ(view.lines[7], "CONV_LIST_PROCESSING_FINISHED");
}

TEST(ExportRun, AFolderThatCannotBeMadeIsReportedAndTheRunGoesOn) {
    Workspace ws;
    const double t = epoch(2024, 3, 15, 14, 0, 0);
    // A file named like the month's folder makes it impossible to create 2024/03/2024-03-15. The
    // second conversation belongs to April and is not affected.
    ws.write("2024/03", "a file where a folder should be\n");
    const RecordingView view = ws.run({simpleConversation("blocked", "Blocked", t, t),
                                       simpleConversation("fine", "Fine", epoch(2024, 4, 1, 9, 0, 0), t)});

    // One failed note does not keep the index from being written or the run from finishing.
    EXPECT_EQ(Lines(view.lines.begin() + 6, view.lines.end()),
              (Lines{"CONV_EXPORT_ERROR blocked 2024/03/2024-03-15/Blocked.md",
                     "CONV_EXPORTED fine 2024/04/2024-04-01/Fine.md", "CONV_LIST_PROCESSING_FINISHED",
                     "WROTE_INDEX", "EXPORT_FINISHED"}));
    // The message names the folder that could not be made, while the event names the note.
    EXPECT_EQ(view.errorMessages,
              Lines{"I can't create the directory \"" + (ws.vault() / "2024/03/2024-03-15").string() + "\""});
    EXPECT_EQ(view.errorKinds, Lines{"IoError"});
    EXPECT_TRUE(view.brokenPromises.empty()) << view.brokenPromises.front();
    EXPECT_EQ(ws.read("2024/03"), "a file where a folder should be\n");
}

TEST(ExportRun, ANoteThatCannotBeWrittenIsReportedNotCountedAndTheRunGoesOn) {
    Workspace ws;
    const double t = epoch(2024, 3, 15, 14, 0, 0);
    // With ".md" the file name has 303 bytes, more than the 255 that common file systems allow.
    const std::string longTitle(300, 'x');
    ConversationSpec bulky = simpleConversation("bulky", "Bulky", t, t + 60);
    // 5000 characters exceed the limit of 3000 bytes set below, so writing this note breaks off.
    // The small note and the index fit.
    bulky.messages.push_back(msg("user", std::string(5000, 'b'), t + 30));
    ws.write("keep/Bulky.md", earlierNote("bulky", "Bulky", "2024-03-15T13:00:00-04:00"));
    writeExport(ws.zip(), {simpleConversation("long", longTitle, t, t), bulky,
                           simpleConversation("small", "Small", t, t)});

    auto options = makeOptions(ws.options());
    RecordingView view;
    view.root = ws.vault();
    TestRun run(*options, &view);
    {
        // Set after the archive is written and lifted before the checks, so just the export runs
        // under it.
        testsupport::FileSizeLimit limit(3000);
        run.export_();
    }

    // Starts at 7, as the scan finds the earlier note of "bulky". The long title comes last
    // because the shared creation time leaves the order to the titles, and "x" sorts after
    // "Small".
    EXPECT_EQ(
        Lines(view.lines.begin() + 7, view.lines.begin() + 10),
        (Lines{"CONV_EXPORT_ERROR bulky keep/Bulky.md", "CONV_EXPORTED small 2024/03/2024-03-15/Small.md",
               "CONV_EXPORT_ERROR long 2024/03/2024-03-15/" + longTitle + ".md"}));
    EXPECT_EQ(
        view.errorMessages,
        (Lines{"I can't write to the the markdown file \"" + (ws.vault() / "keep/Bulky.md").string() + "\"",
               "I can't write to the the markdown file \"" +
                   (ws.vault() / "2024/03/2024-03-15" / (longTitle + ".md")).string() + "\""}));
    EXPECT_EQ(run.exported().size(), 1u);
    EXPECT_EQ(run.exportErrors().size(), 2u);
    // The failed write must not cost the user the earlier note, which is still there byte for
    // byte.
    EXPECT_EQ(ws.read("keep/Bulky.md"), earlierNote("bulky", "Bulky", "2024-03-15T13:00:00-04:00"));
    // Nothing half-written is left in the vault, neither for the bulky note nor for the long name.
    EXPECT_EQ(filesBelow(ws.vault()), (Lines{"2024/03/2024-03-15/Small.md", INDEX, "keep/Bulky.md"}));
}

TEST(ExportRun, ADryRunLeavesTheOutputTreeByteIdenticalAndSendsTheSameEvents) {
    Workspace ws;
    const double t = epoch(2024, 3, 15, 14, 0, 0);
    ws.write("old/Changed.md", earlierNote("changed", "Changed", "2024-03-01T00:00:00Z"));
    ws.write("old/Same.md", earlierNote("same", "Same", "2024-03-15T14:00:00-04:00"));
    ws.write(INDEX, "---\nchatGPT_conversation_index: true\n---\nold index\n");
    std::filesystem::create_symlink("old/Same.md", ws.vault() / "link.md");
    // Covers a rewrite, a skip and a new note. The titles differ, so no numbered names are needed;
    // for those a dry run and a real one report different paths.
    const std::vector<ConversationSpec> conversations = {simpleConversation("changed", "Changed", t, t),
                                                         simpleConversation("same", "Same", t, t),
                                                         simpleConversation("new", "New", t, t)};
    const auto before = snapshot(ws.vault());

    RunOptions options = ws.options();
    options.dryrun = true;
    const RecordingView dry = ws.run(conversations, options);
    EXPECT_EQ(snapshot(ws.vault()), before);

    RunOptions elsewhere = options;
    // New notes would go to a folder that does not exist yet, and a dry run must not create it.
    elsewhere.path = "new notes";
    ws.run(conversations, elsewhere);
    EXPECT_EQ(snapshot(ws.vault()), before);

    options.dryrun = false;
    // Starts from the same tree as the dry run, which the comparisons above have confirmed. The
    // events can therefore be compared line by line.
    const RecordingView real = ws.run(conversations, options);
    EXPECT_EQ(dry.lines, real.lines);
    // Makes sure that there was something to write. Otherwise the unchanged snapshots would prove
    // nothing.
    EXPECT_NE(snapshot(ws.vault()), before);
}

TEST(ExportRun, ARenderingFailureLeavesTheEarlierNoteAsItWas) {
    Workspace ws;
    const double t = epoch(2024, 3, 15, 14, 0, 0);
    // The stored time is older than the update, so the conversation is not skipped and the run
    // gets as far as rendering it.
    ws.write("Broken.md", earlierNote("broken", "Broken", "2024-03-01T00:00:00Z"));
    const auto before = snapshot(ws.vault());
    ConversationSpec broken = simpleConversation("broken", "Broken", t, t);
    // A text part followed by a number cannot be joined into the message's text.
    broken.messages.push_back(msg("user", "", t + 10));
    broken.messages.back().partsJson = "[\"words\", 42]";
    writeExport(ws.zip(), {broken});

    auto options = makeOptions(ws.options());
    RecordingView view;
    TestRun run(*options, &view);
    // Unlike a failed write, which becomes an event while the run goes on, a rendering failure
    // leaves export_ as an exception.
    EXPECT_THROW(run.export_(), util::TypeError);
    EXPECT_EQ(snapshot(ws.vault()), before);
    // No event for the conversation itself follows, neither exported nor failed.
    EXPECT_EQ(view.lines.back(), "CONV_LIST_PROCESSING_STARTED");
    EXPECT_FALSE(run.currentError().has_value());
}

TEST(ExportRun, FailuresOfTheExportItselfLeaveTheRunAfterTheirEvent) {
    Workspace ws;
    std::filesystem::create_directories(ws.vault());
    auto options = makeOptions(ws.options());
    struct Case {
        const char* name;
        std::string archive;
        // Tells how far the run got. A missing entry is noticed before loading is announced, a
        // wrong JSON shape afterwards.
        std::string lastEvent;
    };
    const Case cases[] = {
        {"entry only in a folder", testsupport::ZipWriter().add("export/conversations.json", "[]").build(),
         "EXPORT_STARTED"},
        {"entry in other letter case", testsupport::ZipWriter().add("Conversations.json", "[]").build(),
         "EXPORT_STARTED"},
        {"an object instead of an array", testsupport::ZipWriter().add("conversations.json", "{}").build(),
         "ZIP_LOADING_STARTED"},
    };
    for (const Case& c : cases) {
        testsupport::writeFile(ws.zip(), c.archive);
        RecordingView view;
        TestRun run(*options, &view);
        // Accepts whatever is thrown, because the table is about the events. The types are checked
        // after the loop.
        EXPECT_ANY_THROW(run.export_()) << c.name;
        EXPECT_EQ(view.lines.back(), c.lastEvent) << c.name;
    }
    testsupport::writeFile(ws.zip(), testsupport::ZipWriter().add("export/conversations.json", "[]").build());
    TestRun run(*options);
    EXPECT_THROW(run.export_(), scrollwick::lib::MissingEntryError);
    // Each run opens the archive anew, so the same options serve again once the file is replaced.
    testsupport::writeFile(ws.zip(), testsupport::ZipWriter().add("conversations.json", "null").build());
    EXPECT_THROW(TestRun(*options).export_(), openai::chatgpt::types::JsonBindingError);
}

TEST(ExportRunDeathTest, ReadFailuresEndTheProgramThroughTheErrorReport) {
    Workspace ws;
    std::filesystem::create_directories(ws.vault());
    auto options = makeOptions(ws.options());
    // Runs in the child process of the death test, so an exit there does not end the test program.
    auto runToTheEnd = [&] {
        RecordingView view;
        TestRun run(*options, &view);
        run.export_();
        // Reached just when the run returns normally. Code 0 is not the expected 4, so a run
        // without a fatal error fails the test.
        std::_Exit(0);
    };

    // Plain JSON under the archive's name: opening it fails before loading is announced.
    testsupport::writeFile(ws.zip(), "[]");
    EXPECT_EXIT(runToTheEnd(), testing::ExitedWithCode(4),
                "heard: EXPORT_STARTED \\| fatal while exporting your chats \\| IoError");

    // A valid archive whose JSON breaks off inside a string, so the failure comes during loading.
    testsupport::writeFile(ws.zip(),
                           testsupport::ZipWriter().add("conversations.json", "[{\"title\": \"cut").build());
    EXPECT_EXIT(runToTheEnd(), testing::ExitedWithCode(4),
                "heard: EXPORT_STARTED ZIP_LOADING_STARTED \\| fatal while exporting your chats \\| "
                "MalformedJsonError");

    testsupport::writeFile(ws.zip(), testsupport::ZipWriter().add("conversations.json", "[]").build());
    ws.write("good.md", earlierNote("good", "Good", ""));
    // The byte ff cannot occur in UTF-8, so this note cannot be read as text.
    ws.write("bad/bad.md", "---\nchatGPT_conversation_id: \"\xff\"\n---\n");
    // The found event is optional in the pattern, as good.md may be visited before or after the
    // folder with the bad note.
    EXPECT_EXIT(runToTheEnd(), testing::ExitedWithCode(4),
                "heard: EXPORT_STARTED ZIP_LOADING_STARTED ZIP_LOADING_FINISHED PREV_EXPORT_SCAN_STARTED "
                "(PREV_EXPORT_CONV_FOUND )?\\| fatal while scanning your output directory \\| IoError");
}

TEST(ExportRun, UnhandledMessageTypesAreReportedAfterTheRun) {
    Workspace ws;
    const double t = epoch(2024, 3, 15, 14, 0, 0);
    ConversationSpec odd = simpleConversation("odd-1", "Odd", t, t);
    // The percent signs here and in the name below must come out literally, which shows that the
    // report does not use them as a format.
    MessageSpec unknown = msg("tool", "%s and %n", t + 10);
    unknown.contentType = "mystery_box";
    unknown.name = "gizmo%s";
    odd.messages.push_back(unknown);
    // Created one second later, so odd-1 is processed first and is the one that the report names.
    ConversationSpec again = simpleConversation("odd-2", "Odd again", t + 1, t + 1);
    again.messages.push_back(unknown);

    // The registry lives as long as the process; no other run of this program meets such types.
    ASSERT_TRUE(scrollwick::rendering::DefaultRenderer::unhandledMessageTypes().empty());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ws.run({odd, again});
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();

    // Both conversations contain the same kind of message, but it is listed once, with the place
    // where it was first met. The recipient was not set and appears as null.
    EXPECT_EQ(out,
              "    - in conversation odd-1:\n"
              "      - author role: tool\n"
              "      - author name: gizmo%s\n"
              "      - recipient: null\n"
              "      - content type: mystery_box\n"
              "      - message id: m2\n");
    EXPECT_TRUE(err.starts_with("\n---\n\n\x1b[")) << err;
    EXPECT_NE(err.find("know how to handle!\x1b[0m  But I did my best"), std::string::npos) << err;
    EXPECT_NE(err.find("<support@example.org>.\n\nThanks!\n\n- The Scrollwick maintainers\n\n"),
              std::string::npos);
    // The text on stderr ends with the heading and the count, while the entries themselves go to
    // stdout and can be captured or piped separately.
    EXPECT_TRUE(
        err.ends_with("[Please email the following to support@example.org]\x1b[0m\n"
                      "  - 1 unhandled message type(s):\n"))
        << err;
}

}  // namespace
