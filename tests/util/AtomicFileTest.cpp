/*
 * Checks that AtomicFile replaces a file as a whole or not at all. The tests write through it in a
 * temporary folder, and after its scope ends they look at both the target's content and the names
 * in the folder, since a leftover temporary file would show only there. Apart from plain success,
 * they cover a missing commit, links, targets that cannot be opened and a write that fails
 * halfway.
 */
#include "util/AtomicFile.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <set>
#include <string>

#include "support/TestSupport.hpp"
#include "util/Exceptions.hpp"

namespace {

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;
using util::AtomicFile;

// Returns a set, so the order in which the folder is read does not matter. Hidden names are
// included, which is needed to see the temporary file.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

TEST(AtomicFile, CommitPutsTheWholeTextInPlaceAndLeavesNoTemporaryFile) {
    TempDir dir;
    const fs::path target = dir.path() / "note.md";
    {
        AtomicFile file(target);
        file.write("first ");
        // Text written before the commit must not be visible under the target's name.
        EXPECT_FALSE(fs::exists(target));
        file.write("second");
        file.commit();
    }
    EXPECT_EQ(readFile(target), "first second");
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"note.md"});
}

TEST(AtomicFile, ReplacementKeepsThePermissionsOfTheOldFile) {
    TempDir dir;
    const fs::path target = dir.path() / "note.md";
    writeFile(target, "old");
    // Mode 0640 has to survive although the content comes from a newly created file.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    {
        AtomicFile file(target);
        file.write("new");
        file.commit();
    }
    EXPECT_EQ(readFile(target), "new");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(AtomicFile, WithoutCommitTheOldFileStaysAndTheTemporaryFileGoes) {
    TempDir dir;
    const fs::path target = dir.path() / "note.md";
    writeFile(target, "old");
    {
        AtomicFile file(target);
        file.write("half a no");
        // While the file is open, the folder holds the old note and the temporary file, whose name
        // starts with a dot and ends in ".tmp".
        EXPECT_EQ(namesIn(dir.path()).size(), 2u);
        for (const std::string& name : namesIn(dir.path())) {
            if (name == "note.md") continue;
            EXPECT_EQ(name.front(), '.');
            EXPECT_TRUE(name.ends_with(".tmp")) << name;
        }
    }
    // Reached after the AtomicFile is destroyed without a commit, so this checks the cleanup in
    // its destructor.
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"note.md"});
}

TEST(AtomicFile, SymbolicLinksStayAndTheFileTheyLeadToIsReplaced) {
    TempDir dir;
    fs::create_directories(dir.path() / "real");
    writeFile(dir.path() / "real" / "note.md", "old");
    // A relative link counts from the folder that holds it, not from the working directory. The
    // second link leads through this one, and the third to a file that does not exist yet.
    fs::create_symlink("real/note.md", dir.path() / "relative.md");
    fs::create_symlink("relative.md", dir.path() / "chained.md");
    fs::create_symlink(dir.path() / "real" / "new.md", dir.path() / "dangling.md");

    for (const char* link : {"relative.md", "chained.md", "dangling.md"}) {
        AtomicFile file(dir.path() / link);
        // Each round writes the link's own name, so the content shows which link was written last.
        file.write(link);
        file.commit();
        EXPECT_TRUE(fs::is_symlink(dir.path() / link)) << link;
        EXPECT_EQ(readFile(dir.path() / link), link);
    }
    // relative.md and chained.md lead to the same file, so the second round replaced the text of
    // the first.
    EXPECT_EQ(readFile(dir.path() / "real" / "note.md"), "chained.md");
    EXPECT_EQ(readFile(dir.path() / "real" / "new.md"), "dangling.md");
    EXPECT_EQ(namesIn(dir.path() / "real"), (std::set<std::string>{"new.md", "note.md"}));
}

TEST(AtomicFile, TargetsThatCannotBeWrittenFailAtOpeningAndLeaveNothing) {
    TempDir dir;
    fs::create_directories(dir.path() / "folder.md");
    // A pipe exists and is no folder, yet cannot be replaced like a regular file. ASSERT stops the
    // test if it cannot be made, as the target would then be an ordinary new name.
    ASSERT_EQ(mkfifo((dir.path() / "pipe.md").c_str(), 0644), 0);
    writeFile(dir.path() / "file", "");
    const std::set<std::string> before = namesIn(dir.path());

    // In order: a missing parent, a folder, a pipe, a parent that is a regular file, and a name of
    // 303 bytes, beyond the 255 that common file systems allow.
    for (const fs::path& target :
         {dir.path() / "missing" / "note.md", dir.path() / "folder.md", dir.path() / "pipe.md",
          dir.path() / "file" / "note.md", dir.path() / (std::string(300, 'x') + ".md")}) {
        // Construction alone must throw, before anything is written.
        EXPECT_THROW(AtomicFile{target}, util::IoError) << target;
    }
    EXPECT_EQ(namesIn(dir.path()), before);
}

TEST(AtomicFile, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
    TempDir dir;
    const fs::path target = dir.path() / "note.md";
    writeFile(target, "old");
    {
        // Declared before the file and therefore lifted after it is destroyed, so the cleanup also
        // runs under the limit. 5000 bytes exceed the 1000 allowed, and the error must come from
        // write itself.
        testsupport::FileSizeLimit limit(1000);
        AtomicFile file(target);
        EXPECT_THROW(file.write(std::string(5000, 'x')), util::IoError);
    }
    EXPECT_EQ(readFile(target), "old");
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"note.md"});
}

}  // namespace
