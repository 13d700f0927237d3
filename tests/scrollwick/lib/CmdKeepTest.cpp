/*
 * Checks CmdKeep as a plain store of options, without running it, and the util::paths functions.
 * Values go in through the store methods or straight into the fields, past the checks of the set
 * methods, and come out through the accessors and toString(). Relative paths depend on the
 * process-wide working directory, so the tests that need a known one switch it with
 * WorkingDirectory. Paths are mostly compared through native(), because std::filesystem::path's
 * own comparison works by elements and would hide doubled slashes.
 */
#include "scrollwick/lib/CmdKeep.hpp"

#include <gtest/gtest.h>

#include "support/TestSupport.hpp"
#include "util/Exceptions.hpp"
#include "util/Paths.hpp"

namespace scrollwick::lib {
namespace {

using std::chrono::year;
using Path = std::filesystem::path;

// Runs a block in another working directory and comes back.
class WorkingDirectory {
public:
    // The old directory is saved before the switch. If the switch throws, the destructor does not
    // run, but then nothing has changed either.
    explicit WorkingDirectory(const Path& path) : _previous(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    ~WorkingDirectory() { std::filesystem::current_path(_previous); }

private:
    Path _previous;
};

TEST(CmdKeepTest, StartsEmpty) {
    CmdKeep keep;
    // A required path that was never set is reported by an exception, while the dates below are
    // simply empty optionals.
    EXPECT_THROW(keep.zipPath(), util::MissingValueError);
    EXPECT_FALSE(keep.after());
    EXPECT_FALSE(keep.before());
    EXPECT_FALSE(keep.skipArchived() || keep.dryrun() || keep.noscan() || keep.force() || keep.verbose());
    EXPECT_THROW(keep.outputDirectory(), util::MissingValueError);
    EXPECT_THROW(keep.conversationDirectory(), util::MissingValueError);
    // toString() must work on an empty command too: it prints null for the paths where the
    // accessors throw.
    EXPECT_EQ(keep.toString(),
              "      Zip path: null\n"
              "     Vault dir: null\n"
              "         After: Optional.empty\n"
              "        Before: Optional.empty\n"
              "        Dryrun: false\n"
              "         Force: false\n"
              "        Noscan: false\n"
              "          Path: null\n"
              " Skip-Archived: false\n"
              "       Verbose: false\n");
}

TEST(CmdKeepTest, ToStringPrintsEveryOption) {
    CmdKeep keep;
    // The fields are set directly, so neither the archive nor the vault has to exist.
    keep._zipPath = "exports/chat.zip";
    keep._outputDirectory = "/vault";
    keep._after = year(2024) / 1 / 5;
    keep._before = year(2024) / 12 / 31;
    keep._dryrun = true;
    keep._noscan = true;
    keep._skipArchived = true;
    keep._path = "/vault/notes";
    EXPECT_EQ(keep.toString(),
              "      Zip path: exports/chat.zip\n"
              "     Vault dir: /vault\n"
              "         After: Optional[2024-01-05]\n"
              "        Before: Optional[2024-12-31]\n"
              "        Dryrun: true\n"
              "         Force: false\n"
              "        Noscan: true\n"
              "          Path: /vault/notes\n"
              " Skip-Archived: true\n"
              "       Verbose: false\n");
    keep._force = true;
    keep._verbose = true;
    // Years are padded to four digits, so 999 prints as 0999, and a year above 9999 gets a plus
    // sign, so 10000 prints as +10000.
    keep._after = year(999) / 3 / 4;
    keep._before = year(10000) / 1 / 1;
    std::string text = keep.toString();
    EXPECT_NE(text.find("         Force: true\n"), std::string::npos) << text;
    EXPECT_NE(text.find("       Verbose: true\n"), std::string::npos) << text;
    EXPECT_NE(text.find("         After: Optional[0999-03-04]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("        Before: Optional[+10000-01-01]\n"), std::string::npos) << text;
}

TEST(CmdKeepTest, DatesBeyondTheStandardCalendarPrintInTheIsoForm) {
    CmdKeep keep;
    // std::chrono::year ends at 32767, so both years here need util::LocalDate, which keeps them
    // unchanged.
    keep._after = util::LocalDate(123456, 6, 15);
    keep._before = util::LocalDate(40000, 1, 1);
    std::string text = keep.toString();
    EXPECT_NE(text.find("         After: Optional[+123456-06-15]\n"), std::string::npos) << text;
    EXPECT_NE(text.find("        Before: Optional[+40000-01-01]\n"), std::string::npos) << text;
}

TEST(CmdKeepTest, AccessorsReadWhatWasStored) {
    CmdKeep keep;
    keep.storeSkipArchived(true);
    EXPECT_TRUE(keep.skipArchived());
    keep.storeDryrun(true);
    EXPECT_TRUE(keep.dryrun());
    keep.storeNoscan(true);
    EXPECT_TRUE(keep.noscan());
    keep.storeForce(true);
    EXPECT_TRUE(keep.force());
    // Checked between the other flags and its own store, to show that none of them switches
    // verbose on.
    EXPECT_FALSE(keep.verbose());
    keep.storeVerbose(true);
    EXPECT_TRUE(keep.verbose());
    keep.storeAfter(year(2024) / 2 / 3);
    EXPECT_EQ(keep.after(), year(2024) / 2 / 3);
    EXPECT_FALSE(keep.before());
    keep.storeBefore(year(2025) / 1 / 1);
    EXPECT_EQ(keep.before(), year(2025) / 1 / 1);
    keep.storeZipPath("../export.zip");
    // storeZipPath() keeps the "..": the archive path is neither made absolute nor normalized.
    EXPECT_EQ(keep.zipPath().native(), "../export.zip");
    keep.storeOutputDirectory("/vault");
    keep.storePath(Path("notes"));
    EXPECT_EQ(keep.conversationDirectory().native(), "/vault/notes");
}

TEST(CmdKeepTest, WithoutPathNewNotesGoToTheOutputDirectory) {
    CmdKeep keep;
    keep._outputDirectory = "/home/me/vault";
    EXPECT_EQ(keep.conversationDirectory().native(), "/home/me/vault");
    std::string text = keep.toString();
    EXPECT_NE(text.find("     Vault dir: /home/me/vault\n"), std::string::npos) << text;
    // The printed path is the effective directory, so it repeats the vault instead of showing null
    // once an output directory is known.
    EXPECT_NE(text.find("          Path: /home/me/vault\n"), std::string::npos) << text;
}

TEST(CmdKeepTest, ConversationDirectoryResolvesPathAgainstTheOutputDirectory) {
    CmdKeep keep;
    keep._outputDirectory = "/vault";
    keep._path = "chats/new";
    EXPECT_EQ(keep.conversationDirectory().native(), "/vault/chats/new");
    // An absolute path replaces the output directory. The accessor does not object to a place
    // outside the vault; that refusal belongs to call().
    keep._path = "/elsewhere/notes";
    EXPECT_EQ(keep.conversationDirectory().native(), "/elsewhere/notes");
}

TEST(CmdKeepTest, RelativePathsAreMadeAbsoluteAgainstTheWorkingDirectory) {
    testsupport::TempDir dir;
    // The working directory is reported with symbolic links resolved, so the expected text has to
    // start from the canonical form of the temporary folder.
    Path home = std::filesystem::canonical(dir.path());
    // Declared after dir, so it is destroyed first and the process leaves the folder before dir
    // goes away.
    WorkingDirectory inside(home);
    CmdKeep keep;
    keep._zipPath = "chat.zip";
    keep._outputDirectory = "vault";
    EXPECT_EQ(keep.zipPath().native(), "chat.zip");
    EXPECT_EQ(keep.outputDirectory().native(), home.native() + "/vault");
    EXPECT_EQ(keep.conversationDirectory().native(), home.native() + "/vault");
}

TEST(PathsTest, AbsoluteUsesTheWorkingDirectoryForRelativePathsOnly) {
    testsupport::TempDir dir;
    Path home = std::filesystem::canonical(dir.path());
    WorkingDirectory inside(home);
    EXPECT_EQ(util::paths::absolute("a/b").native(), home.native() + "/a/b");
    EXPECT_EQ(util::paths::absolute("").native(), home.native());
    // An absolute path comes back untouched, with its ".." and trailing slash; cleaning up is left
    // to normalize().
    EXPECT_EQ(util::paths::absolute("/x/../y/./").native(), "/x/../y/./");
}

TEST(PathsTest, Normalize) {
    // A ".." removes the name before it, is dropped at the root and is kept at the start of a
    // relative path: in "a/../.." the first one cancels "a" and the second stays. Unlike
    // lexically_normal(), the result has no trailing slash, and a path that cancels out is empty
    // instead of ".". Names such as "..." and "..b" are ordinary.
    const std::pair<const char*, const char*> cases[] = {
        {"/a/./b/../c", "/a/c"},
        {"/a/b/..", "/a"},
        {"/..", "/"},
        {"/../a", "/a"},
        {"/", "/"},
        {"//a", "/a"},
        {"a//b/", "a/b"},
        {"a/../..", ".."},
        {"../a/./b", "../a/b"},
        {"a/b/../../..", ".."},
        {"../../a/..", "../.."},
        {".", ""},
        {"", ""},
        {"a/..", ""},
        {"a/.../b", "a/.../b"},
        {"a/..b/.c", "a/..b/.c"},
    };
    for (const auto& [path, normal] : cases) EXPECT_EQ(util::paths::normalize(path).native(), normal) << path;
}

TEST(PathsTest, Resolve) {
    struct Case {
        const char* base;
        const char* other;
        const char* resolved;
    };
    // Joining adds a slash only where one is needed and does not normalize, so "../n" stays
    // visible in the result. An empty second path returns the base as it is, where the standard
    // "/" operator would append a slash.
    const Case cases[] = {
        {"/vault", "/abs/x", "/abs/x"},    {"/vault", "", "/vault"}, {"/vault", "n/x", "/vault/n/x"},
        {"/vault/", "n", "/vault/n"},      {"/", "n", "/n"},         {"", "n", "n"},
        {"/vault", "../n", "/vault/../n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(util::paths::resolve(c.base, c.other).native(), c.resolved) << c.base << " + " << c.other;
}

TEST(PathsTest, EqualComparesTheText) {
    EXPECT_TRUE(util::paths::equal("/a/b", "/a/b"));
    // std::filesystem::path would call these two equal, since it ignores the doubled slash.
    EXPECT_FALSE(util::paths::equal("/a//b", "/a/b"));
    EXPECT_FALSE(util::paths::equal("/a/b/", "/a/b"));
    EXPECT_FALSE(util::paths::equal("/a/B", "/a/b"));
}

}  // namespace
}  // namespace scrollwick::lib
