/*
 * Checks two parts of VaultChanges: the claim key that groups note paths which could end up with
 * the same file name, and the record of folders and notes below a vault. The second test is one
 * sequence on a temporary directory, where each step relies on the files and folders left by the
 * step before it.
 */
#include "scrollwick/lib/VaultChanges.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/TestSupport.hpp"

namespace {

namespace fs = std::filesystem;
using scrollwick::lib::VaultChanges;

TEST(VaultChangesTest, NotesThatMayTakeTheSameNameShareAClaim) {
    // The key ignores letter case and a trailing number in parentheses but keeps the folder:
    // "alpha PLANS (12).MD" shares a key with "Alpha plans.md", while "Alpha plans 1.md" has no
    // parentheses and stays apart.
    const auto key = [](const char* path) { return VaultChanges::claimKey(path); };
    EXPECT_EQ(key("/v/2024/03/2024-03-15/Alpha plans.md"), key("/v/2024/03/2024-03-15/Alpha plans (1).md"));
    EXPECT_EQ(key("/v/2024/03/2024-03-15/Alpha plans.md"), key("/v/2024/03/2024-03-15/alpha PLANS (12).MD"));
    // A title that ends with a blank numbers the same way.
    EXPECT_EQ(key("/v/2024/03/2024-03-15/Alpha 3 .md"), key("/v/2024/03/2024-03-15/Alpha 3.md"));
    EXPECT_NE(key("/v/2024/03/2024-03-15/Alpha plans.md"), key("/v/2024/03/2024-03-16/Alpha plans.md"));
    EXPECT_NE(key("/v/2024/03/2024-03-15/Alpha plans.md"), key("/v/2024/03/2024-03-15/Alpha plans 1.md"));
    // A name that cannot be numbered is only itself.
    EXPECT_EQ(key("/v/a/Line\nbreak (2).md"), key("/v/a/line\nBREAK (2).md"));
}

TEST(VaultChangesTest, InAFolderOfItsOwnOnlyItsNotesExist) {
    testsupport::TempDir dir;
    const fs::path newNotes = dir.path() / "vault";
    fs::create_directories(newNotes / "2024");
    std::ofstream(newNotes / "2024" / "old.md") << "x";
    fs::create_symlink(newNotes / "2024", newNotes / "linked");
    VaultChanges changes(newNotes);

    std::error_code error;
    const auto created = changes.createFolder(newNotes / "2024" / "03" / "2024-03-15", error);
    ASSERT_FALSE(error);
    // "2024" existed before, so the list holds just the two new levels, outermost first.
    EXPECT_EQ(created,
              (std::vector<fs::path>{newNotes / "2024" / "03", newNotes / "2024" / "03" / "2024-03-15"}));
    EXPECT_TRUE(changes.createFolder(newNotes / "2024" / "03" / "2024-03-15", error).empty());

    bool linked = false;
    const fs::path note = newNotes / "2024" / "03" / "2024-03-15" / "A.md";
    EXPECT_FALSE(changes.exists(note, linked));
    std::ofstream(note) << "x";
    changes.noteWritten(note);
    EXPECT_TRUE(changes.exists(note, linked));
    // Letter case may or may not tell names apart: the file system is asked.
    EXPECT_EQ(changes.exists(note.parent_path() / "a.md", linked), fs::exists(note.parent_path() / "a.md"));
    EXPECT_FALSE(linked);

    EXPECT_TRUE(changes.exists(newNotes / "2024" / "old.md", linked));
    EXPECT_FALSE(linked);
    EXPECT_TRUE(changes.exists(newNotes / "linked" / "old.md", linked));
    EXPECT_TRUE(linked);

    // The note goes first so that the listed folders are empty when they are removed; "2024" is
    // not in the list and has to survive.
    fs::remove(note);
    changes.removeFolders(created);
    EXPECT_FALSE(fs::exists(newNotes / "2024" / "03"));
    EXPECT_TRUE(fs::exists(newNotes / "2024" / "old.md"));
}

}  // namespace
