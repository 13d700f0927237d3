/*
 * Runs CmdKeep::call() and the checked setters against a real folder and compares the stored paths
 * and the exact text of refusals. The fixture makes a temporary folder the working directory,
 * writes a small export into it and sends std::cout to a string buffer; its destructor puts this
 * process-wide state back. dryRun() prepares a command that the tests pass to call(), either
 * directly or through refusal().
 */
#include "scrollwick/lib/CmdKeep.hpp"

#include "scrollwick/lib/ParameterError.hpp"
#include "support/TestSupport.hpp"
#include "support/ZipWriter.hpp"
#include "util/Console.hpp"

#include <gtest/gtest.h>

#include <exception>
#include <iostream>
#include <sstream>

using scrollwick::lib::CmdKeep;
using scrollwick::lib::ParameterError;
namespace fs = std::filesystem;

namespace {

// Runs in a temporary working folder with a small export, its console output caught.
class CmdKeepCommand : public ::testing::Test {
protected:
    // The working folder and the terminate handler are read in the initializer list, before the
    // body moves to the temporary folder and before a test's call() sets another handler.
    CmdKeepCommand() : _previous(fs::current_path()), _terminate(std::get_terminate()) {
        fs::current_path(dir.path());
        testsupport::writeExportZip(dir.path() / "export.zip", "[]");
        _oldOut = std::cout.rdbuf(_out.rdbuf());
    }
    ~CmdKeepCommand() override {
        util::Console::uninstall();
        // call() points the handler of uncaught failures at its options; they end here.
        std::set_terminate(_terminate);
        // std::cout has to let go of _out's buffer here: _out is destroyed right after this body,
        // and later output would go to a dead buffer.
        std::cout.rdbuf(_oldOut);
        // dir is destroyed after this body, so by then the process has already left the temporary
        // folder.
        fs::current_path(_previous);
    }

    // A dry run that does not scan, so that an accepted command writes nothing.
    CmdKeep dryRun(const fs::path& outputDirectory, const std::optional<fs::path>& path) {
        CmdKeep keep;
        keep.setZipFile("export.zip");
        keep.setOutputDirectory(outputDirectory);
        keep.storePath(path);
        keep.storeDryrun(true);
        keep.storeNoscan(true);
        return keep;
    }

    // Turns the outcome into text that can be compared: the message of a ParameterError, or
    // "accepted" when call() returns. Any other exception passes through and fails the test.
    static std::string refusal(CmdKeep& keep) {
        try {
            keep.call();
        } catch (const ParameterError& e) {
            return e.what();
        }
        return "accepted";
    }

    testsupport::TempDir dir;
    // Built from dir, so it must stay declared after it.
    std::string w = dir.path().string();

private:
    fs::path _previous;
    std::terminate_handler _terminate;
    std::ostringstream _out;
    std::streambuf* _oldOut;
};

TEST_F(CmdKeepCommand, DirectoryForNewNotesIsResolvedBelowTheOutputDirectory) {
    struct Case {
        fs::path outputDirectory;
        std::optional<fs::path> path;
        fs::path expected;
    };
    // In the third row "vault/./x/.." becomes w/vault, and "chats/./new/" below it becomes
    // w/vault/chats/new without the trailing slash. With "/" as the output directory an absolute
    // path elsewhere still lies inside, and ".." cannot climb above the root.
    const Case cases[] = {
        {"vault", std::nullopt, w + "/vault"},
        {"vault", "chats", w + "/vault/chats"},
        {"vault/./x/..", "chats/./new/", w + "/vault/chats/new"},
        {"vault", ".", w + "/vault"},
        {"vault", "chats/..", w + "/vault"},
        {"vault", w + "/vault/abs", w + "/vault/abs"},
        {"/", w + "/anywhere", w + "/anywhere"},
        {"/", "..", "/"},
    };
    for (const Case& c : cases) {
        CmdKeep keep = dryRun(c.outputDirectory, c.path);
        EXPECT_EQ(keep.call(), 0) << c.outputDirectory << " " << c.path.value_or("none");
        // call() leaves the resolved absolute path in _path, so conversationDirectory() gives the
        // same answer when it resolves that path again.
        EXPECT_EQ(keep._path, c.expected);
        EXPECT_EQ(keep.conversationDirectory(), c.expected);
    }
}

TEST_F(CmdKeepCommand, DirectoryForNewNotesOutsideOrNotAFolderIsRefused) {
    auto outside = [&](const std::string& resolved) {
        return "The path you specified for new conversations (\"" + resolved +
               "\") is not inside of the output directory (\"" + w +
               "/vault\").  Please adjust your settings and try again.\n";
    };
    testsupport::writeFile(dir.path() / "vault" / "taken", "");
    // Paths are judged after normalizing: "chats/../.." ends at w, one level above the vault.
    // "../vaultx" begins with the same text as w/vault but is a sibling, so a plain comparison of
    // string prefixes would let it in.
    const std::pair<fs::path, std::string> cases[] = {
        {"..", outside(w)},
        {"chats/../..", outside(w)},
        {"../vaultx", outside(w + "/vaultx")},
        {"/tmp", outside("/tmp")},
        {"taken", "I can't use \"" + w +
                      "/vault/taken\" as a path within your output directory because "
                      "there's already something there that is *not* a directory.\n"},
    };
    for (const auto& [path, message] : cases) {
        CmdKeep keep = dryRun("vault", path);
        EXPECT_EQ(refusal(keep), message) << path;
    }
    // A folder that does not exist yet is fine.
    CmdKeep missing = dryRun("vault", "not/yet");
    EXPECT_EQ(refusal(missing), "accepted");
}

TEST_F(CmdKeepCommand, SettersStoreWhatTheyAccept) {
    CmdKeep keep;
    keep.setZipFile("./export.zip");
    EXPECT_EQ(keep.zipPath(), fs::path("./export.zip"));
    // The output directory is stored absolute and normalized, while the archive path above keeps
    // its "./".
    keep.setOutputDirectory("new/../vault/");
    EXPECT_EQ(keep.outputDirectory(), fs::path(w + "/vault"));
    // Months and days may have one digit, and slashes work as well as dashes; the refusals at the
    // end show that separators are required and that month 13 is rejected.
    keep.setAfter("2024-1-5");
    keep.setBefore("2024/12/31");
    using namespace std::chrono;
    EXPECT_EQ(keep.after(), year_month_day(2024y, January, 5d));
    EXPECT_EQ(keep.before(), year_month_day(2024y, December, 31d));
    keep.setSkipArchived(true);
    EXPECT_TRUE(keep.skipArchived());

    // An empty archive argument names the working folder, which is a directory.
    try {
        keep.setZipFile("");
        FAIL();
    } catch (const ParameterError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "I looked for the chat export named \"" + w + "\", but found a directory there instead.\n");
    }
    EXPECT_THROW(keep.setAfter("20240105"), ParameterError);
    EXPECT_THROW(keep.setBefore("2024-13-01"), ParameterError);
}

}  // namespace
