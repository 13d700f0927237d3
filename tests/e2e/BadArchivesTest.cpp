// Whole runs of keep on damaged and unusual export archives: each ends with status 0 or with
// an error report and status 4, never by a signal, and a failed run leaves the vault as it was.
#include "e2e/BadArchiveCases.hpp"
#include "e2e/E2eFixture.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace e2e {
namespace {

namespace fs = std::filesystem;
using badarchives::ALPHA_NOTE;
using badarchives::Case;
using badarchives::MALFORMED;
using badarchives::Road;
using badarchives::WRONG_KIND;
using testsupport::snapshot;

// The exact text expected on standard output after a failure. The two leading line breaks end the
// unfinished "Loading conversations" line where there is one, and are printed without it too. The
// report's path is followed directly by a full stop.
std::string oopsText(bool withActivity, const fs::path& report) {
    std::string head = withActivity ? "I encountered an error while I was exporting your chats.  I saved a "
                                      "detailed error report in\n"
                                    : "I encountered an error and saved a detailed error report in\n";
    return "\n\n" + head + report.string() +
           ".\n\nIf you are running the latest version of Scrollwick, please consider sending a\n"
           "copy of this report to support@example.org and we will\n"
           "do our best to correct the issue.  You can paste the error report into\n"
           "the body of the message or simply attach it.  The report should not\n"
           "contain any of your sensitive information or data, and we invite you to\n"
           "review the report before sending it.\n\n"
           "You can view our privacy policy at https://www.example.org/scrollwick/privacy-policy.\n\n"
           "Thank you for helping to make Scrollwick better!\n\n";
}

// Joins the temporary folders and program runner of E2eTest with the current table entry, which
// GetParam() returns.
class BadArchives : public E2eTest, public ::testing::WithParamInterface<Case> {
protected:
    fs::path vault() const { return work() / "vault"; }
    fs::path zip() const { return work() / "export.zip"; }

    // The arguments are passed on as they are, so the list has to begin with the word "keep"
    // itself.
    RunResult keep(std::vector<std::string> args) {
        RunSpec spec;
        spec.args = std::move(args);
        return run(std::move(spec));
    }
};

// Accepted cases are compared with the complete output and return early. The remaining part is for
// failures: first the vault, then the message, then the saved report from its heading down to the
// first line of the stack trace.
TEST_P(BadArchives, EndsAsItMust) {
    const Case& c = GetParam();
    // The archive is made here and not when the table is built, so an error in making it belongs
    // to this one test.
    testsupport::writeFile(zip(), c.archive());
    // The vault exists: an empty export still has its index written.
    fs::create_directories(vault());
    // Accepted runs start from an empty vault because their expected output says "0 found" and
    // counts the conversation as converted.
    if (c.road != Road::Accepted) badarchives::writeEarlierRun(vault());
    const auto before = c.road != Road::Accepted ? snapshot(vault()) : std::map<std::string, std::string>();

    // Both names are relative to work(), the folder the program runs in. Its messages show them as
    // absolute paths, while the report repeats the zip path as it was typed.
    RunResult r = keep({"keep", "-v", "export.zip", "vault"});
    // Stops the test at once, since after a crash none of the comparisons below would tell
    // anything.
    ASSERT_NE(r.status, -1) << "ended by a signal\n" << r.err;
    const std::string loading = "Loading conversations from " + zip().string() + "... ";

    if (c.road == Road::Accepted) {
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.err, "");
        // The line per conversation is expected because of -v. An empty array writes no note, yet
        // the index line below still has to appear.
        std::string written = c.loaded > 0 ? "  Wrote conversation conv-a to " + ALPHA_NOTE + "\n" : "";
        // {:8} pads a number on the left to eight columns, in line with the zeros written out
        // above it. For one conversation the heading is "Processing conversation...", for none it
        // is "Processing conversations...".
        EXPECT_EQ(r.out, fmt::format("{}done ({} loaded).\n"
                                     "Looking for previously-exported conversations in {}...\n"
                                     "done (0 found).\n"
                                     "Processing conversation{}...\n"
                                     "{}"
                                     "Finished processing conversations.\n"
                                     "Wrote conversation index to {}/My ChatGPT Conversations.md\n"
                                     "\nResults:\n"
                                     "       0 skipped because there have been no updates to the "
                                     "conversation since a previous export\n"
                                     "       0 skipped because the conversation is archived\n"
                                     "       0 skipped due to errors\n"
                                     "{:8} converted to markdown\n"
                                     "--------\n"
                                     "{:8} total conversations\n\n",
                                     loading, c.loaded, vault().string(), c.loaded == 1 ? "" : "s", written,
                                     vault().string(), c.loaded, c.loaded));
        if (!c.noteText.empty()) {
            // What became of odd text in the title, which scrubs to the same file name.
            EXPECT_NE(testsupport::readFile(vault() / ALPHA_NOTE).find(c.noteText), std::string::npos);
        }
        return;
    }

    EXPECT_EQ(r.status, 4) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    // Holds for failures after loading began as well: nothing may be written to the vault until
    // the whole export has been read.
    EXPECT_EQ(snapshot(vault()), before) << "the vault changed";
    // Lies in the test's own Documents folder, which the fixture's xdg-user-dir script names to
    // the program.
    fs::path reports = documents() / "Error Reports";
    ASSERT_TRUE(fs::is_directory(reports)) << r.out;
    std::vector<fs::path> written;
    for (const auto& entry : fs::directory_iterator(reports)) written.push_back(entry.path());
    // Has to be an ASSERT, because front() on an empty vector is undefined. A second report would
    // be an error too.
    ASSERT_EQ(written.size(), 1u);
    const fs::path report = written.front();
    EXPECT_TRUE(report.filename().string().starts_with("Scrollwick-oops-")) << report;
    EXPECT_TRUE(report.filename().string().ends_with("-1.txt")) << report;

    const bool readFailure = c.road == Road::ReadFailure;
    // The loading text ends in "... " with no line break, and the message is joined directly to
    // it.
    EXPECT_EQ(r.out, (c.loadingStarted ? loading : "") + oopsText(readFailure, report));
    std::string text = testsupport::readFile(report);
    // Compares two truth values, so the activity line must be present for a read failure and
    // absent for any other failure.
    EXPECT_EQ(text.find("\nError occurred while exporting your chats\nOptions:\n") != std::string::npos,
              readFailure)
        << text;
    EXPECT_NE(text.find("\nOptions:\n      Zip path: export.zip\n"), std::string::npos) << text;
    std::size_t trace = text.find("\nStack trace:\n");
    ASSERT_NE(trace, std::string::npos) << text;
    // 14 is the length of "\nStack trace:\n", so this cuts out the line after that heading. Were
    // there no further line break, the count would be huge and substr() would take the rest of the
    // text.
    std::string failure = text.substr(trace + 14, text.find('\n', trace + 14) - trace - 14);
    EXPECT_TRUE(failure.starts_with(c.kind + ": ")) << failure;
    // The failures of the JSON text name the place in the document.
    if (c.kind == WRONG_KIND) {
        // Matching the end rules out a longer path: a failure at $[0].mapping.n does not pass for
        // $[0].mapping.
        EXPECT_TRUE(failure.ends_with(" at " + c.detail)) << failure;
    } else if (c.kind == MALFORMED && !c.detail.empty()) {
        // Here a byte position follows the path, so the path cannot be the end of the line. The "
        // (byte " right after it still makes the match cover the full path.
        EXPECT_NE(failure.find(" at " + c.detail + " (byte "), std::string::npos) << failure;
    } else {
        // Other errors only need to mention the detail somewhere. An empty detail is found in any
        // string, which leaves the kind as the only check.
        EXPECT_NE(failure.find(c.detail), std::string::npos) << failure;
    }
}

// GoogleTest calls cases() when it registers the parameterized tests, after static initialization,
// so the constants of the other source file are ready by then. The lambda names each test after
// its case instead of by number.
INSTANTIATE_TEST_SUITE_P(Table, BadArchives, ::testing::ValuesIn(badarchives::cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace e2e
