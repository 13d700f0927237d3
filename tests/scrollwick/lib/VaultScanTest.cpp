// The scan of the output directory for notes of earlier runs and the earlier index.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>

#include "RunFixture.hpp"
#include "scrollwick/lib/VaultScan.hpp"
#include "util/Exceptions.hpp"

namespace {

using namespace runfixture;
using Lines = std::vector<std::string>;

// The id goes between the quotes as it is, so an id with a quote or a line break of its own would
// change the front matter.
std::string noteWithId(const std::string& id) {
    return "---\nchatGPT_conversation_id: \"" + id + "\"\n---\ntext\n";
}

// The events of the scan, without the events before and after it.
Lines scanLines(const RecordingView& view) {
    // The range takes in both marker events, so a scan that finds nothing gives two lines, not
    // none.
    auto start = std::find(view.lines.begin(), view.lines.end(), "PREV_EXPORT_SCAN_STARTED");
    auto end = std::find(view.lines.begin(), view.lines.end(), "PREV_EXPORT_SCAN_FINISHED");
    return Lines(start, end + 1);
}

TEST(VaultScan, FindsNotesAnywhereWithoutFollowingLinks) {
    Workspace ws;
    ws.write("A.MD", noteWithId("a"));
    // The folder itself has a note's ending; it must be walked like any other folder, not read as
    // a note.
    ws.write("folder.md/inner.md", noteWithId("inner"));
    ws.write(".trash/old.md", noteWithId("trashed"));
    ws.write("readme.markdown", noteWithId("not a note name"));
    ws.write("notes.md.txt", noteWithId("not a note name either"));
    ws.write("real/target.md", noteWithId("target"));
    ws.write("plain.md", "no front matter\n");
    // This note lies beside the linked folder's target, so an event for it could come only from
    // walking through "linked folder" below.
    testsupport::writeFile(ws.dir.path() / "elsewhere/hidden.md", noteWithId("behind a folder link"));
    // A link to a file is read under the link's own name. It leads to the note with id "target",
    // so that note is found twice.
    fs::create_symlink("real/target.md", ws.vault() / "link.md");
    fs::create_symlink(ws.dir.path() / "elsewhere", ws.vault() / "linked folder");
    // A link to nothing must neither give an event nor end the run.
    fs::create_symlink("nowhere.md", ws.vault() / "dangling.md");
    writeExport(ws.zip(), {});

    auto options = makeOptions(ws.options());
    RecordingView view;
    view.root = ws.vault();
    TestRun run(*options, &view);
    run.export_();

    Lines found = scanLines(view);
    // Five finds and the two marker events. The check has to stop the test here, because the sort
    // below steps in from both ends and needs at least two lines.
    ASSERT_EQ(found.size(), 7u);
    // The finds come in the order of the walk, which the test does not presume. Sorting just the
    // inner part leaves the markers in place, so the comparison also shows that they come first
    // and last.
    std::sort(found.begin() + 1, found.end() - 1);
    EXPECT_EQ(found, (Lines{"PREV_EXPORT_SCAN_STARTED", "PREV_EXPORT_CONV_FOUND .trash/old.md",
                            "PREV_EXPORT_CONV_FOUND A.MD", "PREV_EXPORT_CONV_FOUND folder.md/inner.md",
                            "PREV_EXPORT_CONV_FOUND link.md", "PREV_EXPORT_CONV_FOUND real/target.md",
                            "PREV_EXPORT_SCAN_FINISHED"}));
    // Five finds leave four ids, since link.md and real/target.md share "target".
    Lines ids;
    for (const auto& [id, note] : run.previouslyExportedConversations()) ids.push_back(id);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (Lines{"a", "inner", "target", "trashed"}));
    EXPECT_FALSE(run.previouslyExportedIndex().has_value());
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(view.brokenPromises.empty()) << view.brokenPromises.front();
}

TEST(VaultScan, TheLaterNoteOfAnIdWinsAndTheFirstIndexIsKept) {
    Workspace ws;
    ws.write("one/same.md", noteWithId("dup"));
    ws.write("two/same.md", noteWithId("dup"));
    ws.write("first/index.md", "---\nchatGPT_conversation_index: TRUE\n---\n");
    ws.write("second/index.md", "---\nchatGPT_conversation_index: true\n---\n");
    // A note with both keys must still count as a conversation, which the check on "both" below
    // confirms.
    ws.write("both.md", "---\nchatGPT_conversation_id: \"both\"\nchatGPT_conversation_index: true\n---\n");
    ws.write("no.md", "---\nchatGPT_conversation_index: yes\n---\n");
    writeExport(ws.zip(), {});

    auto options = makeOptions(ws.options());
    RecordingView view;
    view.root = ws.vault();
    TestRun run(*options, &view);
    run.export_();

    // Which of two folders is walked first is not known here, so the expected winners are taken
    // from the order of the events.
    const Lines scan = scanLines(view);
    Lines dupFinds;
    Lines indexFinds;
    for (const std::string& line : scan) {
        // The path is what follows the last blank, which works because no path in this test has a
        // blank in it.
        if (line.ends_with("/same.md")) dupFinds.push_back(line.substr(line.rfind(' ') + 1));
        if (line.starts_with("PREV_EXPORT_INDEX_FOUND"))
            indexFinds.push_back(line.substr(line.rfind(' ') + 1));
    }
    ASSERT_EQ(dupFinds.size(), 2u);
    EXPECT_EQ(run.previouslyExportedConversations().at("dup")->path(), ws.vault() / dupFinds.back());
    EXPECT_EQ(run.previouslyExportedConversations().count("both"), 1u);
    // A further index gives no event of its own, so the single one names the index that was kept.
    ASSERT_EQ(indexFinds.size(), 1u);
    EXPECT_EQ(run.previouslyExportedIndex()->path(), ws.vault() / indexFinds.front());
    // The index found is the one rewritten.
    EXPECT_EQ(*run.indexPath(), ws.vault() / indexFinds.front());
    EXPECT_EQ(view.lines[view.lines.size() - 2], "WROTE_INDEX");
}

TEST(VaultScan, NothingIsFoundInAMissingOrLinkedOutputDirectory) {
    Workspace ws;
    writeExport(ws.zip(), {});
    // The link's target does hold a note, so an empty scan shows that the output directory's own
    // link was not followed.
    testsupport::writeFile(ws.dir.path() / "real vault/note.md", noteWithId("n"));
    fs::create_symlink(ws.dir.path() / "real vault", ws.dir.path() / "linked vault");

    for (const char* output : {"missing vault", "linked vault"}) {
        RunOptions options = ws.options();
        options.output = ws.dir.path() / output;
        options.dryrun = true;
        const RecordingView view = ws.runArchive(options);
        // Even a missing directory gives both marker events, with nothing between them and no
        // failure.
        EXPECT_EQ(scanLines(view), (Lines{"PREV_EXPORT_SCAN_STARTED", "PREV_EXPORT_SCAN_FINISHED"}))
            << output;
    }
}

// Notes that fail to be read at chosen places: the first failure in the walk's order decides,
// however many threads read.
TEST(VaultScan, TheFirstFailureInTheWalksOrderDecidesOnAnyNumberOfReaders) {
    using scrollwick::lib::ScanAhead;
    using scrollwick::lib::VaultScan;
    // Unreadable stands for an IoError, expected in unreadableNote after run returns. Unexpected
    // stands for another exception, expected to come out of run itself.
    enum class Failure { None, Unreadable, Unexpected };
    Workspace ws;
    for (int i = 0; i < 40; ++i) ws.write(std::to_string(i) + ".md", noteWithId(std::to_string(i)));
    // A scan without failures shows the walk's order, from which the 11th and the 26th note are
    // picked. This relies on later walks of the unchanged folder giving the same order.
    VaultScan plain;
    plain.run(ws.vault(), std::atomic<bool>(false));
    ASSERT_EQ(plain.found.size(), 40u);
    const fs::path early = plain.found[10].path;
    const fs::path late = plain.found[25].path;
    auto readerFailing = [&](Failure atEarly, Failure atLate) {
        // The inner lambda copies the paths and both failures, because the parameters of the outer
        // one are gone by the time the scan calls it.
        return [=](const fs::path& path) {
            const Failure failure = path == early ? atEarly : path == late ? atLate : Failure::None;
            if (failure == Failure::Unreadable) throw util::IoError(path.filename().string());
            if (failure == Failure::Unexpected) throw std::length_error(path.filename().string());
            return VaultScan::readNote(path);
        };
    };
    struct Case {
        Failure atEarly;
        Failure atLate;
        // The note whose failure comes out, and whether it leaves the run as unreadable.
        fs::path failed;
        bool unreadable;
    };
    // With several readers the late note may fail before the early one does. The first two cases
    // swap the kinds of failure, so that neither kind can win by being what it is.
    const Case cases[] = {
        {Failure::Unexpected, Failure::Unreadable, early, false},
        {Failure::Unreadable, Failure::Unexpected, early, true},
        {Failure::None, Failure::Unexpected, late, false},
    };
    for (const Case& c : cases) {
        for (std::size_t readers : {1u, 4u}) {
            const std::string name = c.failed.filename().string() + " with " + std::to_string(readers);
            VaultScan scan;
            try {
                scan.run(ws.vault(), std::atomic<bool>(false), readers, readerFailing(c.atEarly, c.atLate));
                // Reached only when run returned without throwing, which is right for the second
                // case alone.
                ASSERT_TRUE(c.unreadable) << name;
                ASSERT_TRUE(scan.unreadableNote) << name;
                // Positions 0 to 9 come before the failed note. Notes after it are left out, even
                // if another reader had already read them.
                EXPECT_EQ(scan.found.size(), 10u) << name;
                // Rethrown so that a kept failure is checked by the same handlers as a thrown one.
                std::rethrow_exception(scan.unreadableNote);
            } catch (const util::IoError& e) {
                EXPECT_EQ(e.what(), c.failed.filename().string()) << name;
            } catch (const std::length_error& e) {
                EXPECT_FALSE(c.unreadable) << name;
                EXPECT_EQ(e.what(), c.failed.filename().string()) << name;
            }
        }
    }

    // Made ahead, the failure waits for the one who takes the scan.
    ScanAhead ahead(ws.vault(), 4, readerFailing(Failure::None, Failure::Unexpected));
    EXPECT_THROW(ahead.result(), std::length_error);
    // Asked after result() has thrown, so the null pointer comes from the failure and not from a
    // scan still under way.
    EXPECT_EQ(ahead.ready(), nullptr);
}

}  // namespace
