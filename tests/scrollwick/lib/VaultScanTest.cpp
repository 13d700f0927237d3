// The scan of the output directory for notes of earlier runs and the earlier index.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "RunFixture.hpp"

namespace {

using namespace runfixture;
using Lines = std::vector<std::string>;

std::string noteWithId(const std::string& id) {
    return "---\nchatGPT_conversation_id: \"" + id + "\"\n---\ntext\n";
}

// The events of the scan, without the events before and after it.
Lines scanLines(const RecordingView& view) {
    // Both events must have been recorded, since end + 1 steps past the finishing event to keep it
    // in the copy.
    auto start = std::find(view.lines.begin(), view.lines.end(), "PREV_EXPORT_SCAN_STARTED");
    auto end = std::find(view.lines.begin(), view.lines.end(), "PREV_EXPORT_SCAN_FINISHED");
    return Lines(start, end + 1);
}

TEST(VaultScan, FindsNotesAnywhereWithoutFollowingLinks) {
    Workspace ws;
    // An upper-case extension still counts as a note name.
    ws.write("A.MD", noteWithId("a"));
    // A folder whose own name ends in ".md" has to be entered, not taken for a note.
    ws.write("folder.md/inner.md", noteWithId("inner"));
    ws.write(".trash/old.md", noteWithId("trashed"));
    ws.write("readme.markdown", noteWithId("not a note name"));
    ws.write("notes.md.txt", noteWithId("not a note name either"));
    ws.write("real/target.md", noteWithId("target"));
    ws.write("plain.md", "no front matter\n");
    // This note lies outside the vault and can be reached only through the folder link made below,
    // so it would show up if the scan entered linked folders.
    testsupport::writeFile(ws.dir.path() / "elsewhere/hidden.md", noteWithId("behind a folder link"));
    // A link to a file is read, unlike a link to a folder. The id "target" is therefore found
    // under two paths, which gives two events but one entry in the map of conversations.
    fs::create_symlink("real/target.md", ws.vault() / "link.md");
    fs::create_symlink(ws.dir.path() / "elsewhere", ws.vault() / "linked folder");
    fs::create_symlink("nowhere.md", ws.vault() / "dangling.md");
    writeExport(ws.zip(), {});

    auto options = makeOptions(ws.options());
    RecordingView view;
    view.root = ws.vault();
    TestRun run(*options, &view);
    run.export_();

    Lines found = scanLines(view);
    // Two marker events and five finds; "plain.md" and the dangling link give no event.
    ASSERT_EQ(found.size(), 7u);
    // The order in which a directory lists its entries is not fixed, so the finds are sorted while
    // the markers keep their places at both ends.
    std::sort(found.begin() + 1, found.end() - 1);
    EXPECT_EQ(found, (Lines{"PREV_EXPORT_SCAN_STARTED", "PREV_EXPORT_CONV_FOUND .trash/old.md",
                            "PREV_EXPORT_CONV_FOUND A.MD", "PREV_EXPORT_CONV_FOUND folder.md/inner.md",
                            "PREV_EXPORT_CONV_FOUND link.md", "PREV_EXPORT_CONV_FOUND real/target.md",
                            "PREV_EXPORT_SCAN_FINISHED"}));
    Lines ids;
    for (const auto& [id, note] : run.previouslyExportedConversations()) ids.push_back(id);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (Lines{"a", "inner", "target", "trashed"}));
    EXPECT_FALSE(run.previouslyExportedIndex().has_value());
    EXPECT_TRUE(view.brokenPromises.empty()) << view.brokenPromises.front();
}

TEST(VaultScan, TheLaterNoteOfAnIdWinsAndTheFirstIndexIsKept) {
    Workspace ws;
    ws.write("one/same.md", noteWithId("dup"));
    ws.write("two/same.md", noteWithId("dup"));
    ws.write("first/index.md", "---\nchatGPT_conversation_index: TRUE\n---\n");
    ws.write("second/index.md", "---\nchatGPT_conversation_index: true\n---\n");
    // A note with both keys counts as a conversation and must not be reported as an index.
    ws.write("both.md", "---\nchatGPT_conversation_id: \"both\"\nchatGPT_conversation_index: true\n---\n");
    // The value "yes" does not mark an index, whereas "true" does in either letter case.
    ws.write("no.md", "---\nchatGPT_conversation_index: yes\n---\n");
    writeExport(ws.zip(), {});

    auto options = makeOptions(ws.options());
    RecordingView view;
    view.root = ws.vault();
    TestRun run(*options, &view);
    run.export_();

    const Lines scan = scanLines(view);
    Lines dupFinds;
    Lines indexFinds;
    for (const std::string& line : scan) {
        // Either "same.md" may be visited first, so the test takes the visiting order from the
        // events instead of assuming it. The text after the last blank is the path relative to the
        // vault.
        if (line.ends_with("/same.md")) dupFinds.push_back(line.substr(line.rfind(' ') + 1));
        if (line.starts_with("PREV_EXPORT_INDEX_FOUND"))
            indexFinds.push_back(line.substr(line.rfind(' ') + 1));
    }
    ASSERT_EQ(dupFinds.size(), 2u);
    // The map must point to the note reported last, whichever folder that was.
    EXPECT_EQ(run.previouslyExportedConversations().at("dup")->path(), ws.vault() / dupFinds.back());
    EXPECT_EQ(run.previouslyExportedConversations().count("both"), 1u);
    ASSERT_EQ(indexFinds.size(), 1u);
    EXPECT_EQ(run.previouslyExportedIndex()->path(), ws.vault() / indexFinds.front());
    // The index found is the one rewritten.
    EXPECT_EQ(*run.indexPath(), ws.vault() / indexFinds.front());
    EXPECT_EQ(view.lines[view.lines.size() - 2], "WROTE_INDEX");
}

TEST(VaultScan, NothingIsFoundInAMissingOrLinkedOutputDirectory) {
    Workspace ws;
    writeExport(ws.zip(), {});
    // The note has a usable name, so following the linked output directory would bring a find
    // between the two markers.
    testsupport::writeFile(ws.dir.path() / "real vault/note.md", noteWithId("n"));
    fs::create_symlink(ws.dir.path() / "real vault", ws.dir.path() / "linked vault");

    for (const char* output : {"missing vault", "linked vault"}) {
        RunOptions options = ws.options();
        options.output = ws.dir.path() / output;
        options.dryrun = true;
        const RecordingView view = ws.runArchive(options);
        EXPECT_EQ(scanLines(view), (Lines{"PREV_EXPORT_SCAN_STARTED", "PREV_EXPORT_SCAN_FINISHED"}))
            << output;
    }
}

}  // namespace
