// Whole runs of keep on small exports: the console views, the results summary, the
// failure blocks, the report on unhandled message types and the fatal roads.
#include "e2e/E2eFixture.hpp"
#include "support/ZipWriter.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <filesystem>

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Namespace-scope constants are initialized from top to bottom and the conversations below copy
// CHAT, so it must stay above them. Its messages keep the default content type "text" and
// recipient "all", which the runs convert without a report on unhandled types.
const std::vector<TestMessage> CHAT = {{"user", "Hello"}, {"assistant", "Hi there"}};

// Created 2024-03-15, 2024-04-02 (archived), 2024-04-10 and 2024-05-20, all UTC.
const TestConversation ALPHA{"conv-a", "Alpha plans", 1710511385, 1710514800, CHAT};
// The last argument marks it as archived, which matters only to a run with -s. Its percent sign
// stays in console messages but is dropped from the file name, giving "Beta 100 sure.md".
const TestConversation BETA{"conv-b", "Beta 100% sure", 1712050200, 1712052000, CHAT, true};
const TestConversation DELTA{"conv-d", "Delta", 1712743200, 1712743800, CHAT};
// The %s would act as a placeholder if a title ever reached a printf-style call as its format; the
// expected lines show it printed unchanged.
const TestConversation GAMMA{"conv-g", "Gamma %s", 1716192000, 1716192600, CHAT};

// Bright colours for the summary lines; the green of a written note is the plain code 32 and is
// spelled out where it is expected.
const std::string RED = "\x1b[91m", GREEN = "\x1b[92m", RESET = "\x1b[0m";

// Builds the expected results block from counts that the caller states, without checking that they
// add up: errors also counts a failed index, so one conversation can go with two errors. Each
// number is right-aligned in eight columns, so 3 becomes seven spaces and the digit. The dates
// text is inserted as it is and must bring its own padding and final newline.
std::string summary(int notUpdated, int archived, int errors, int written, int total,
                    const std::string& errorStyle = "", const std::string& writtenStyle = "",
                    const std::string& dates = "") {
    // A reset is added just where a colour was opened, so a plain summary holds no escape bytes.
    // It comes after the newline of the coloured line.
    std::string reset = errorStyle.empty() ? "" : RESET;
    std::string writtenReset = writtenStyle.empty() ? "" : RESET;
    return fmt::format(
        "\nResults:\n{:8} skipped because there have been no updates to the conversation since "
        "a previous export\n{}{:8} skipped because the conversation is archived\n"
        "{}{:8} skipped due to errors\n{}{}{:8} converted to markdown\n{}--------\n"
        "{:8} total conversations\n\n",
        notUpdated, dates, archived, errorStyle, errors, reset, writtenStyle, written, writtenReset, total);
}

// Runs get relative names such as "vault", yet the program prints absolute paths inside a
// temporary folder, so the expectations are built from these helpers and not from fixed strings.
class ExportRunE2e : public E2eTest {
protected:
    std::string w() const { return work().string(); }
    std::string vault() const { return (work() / "vault").string(); }
};

// The export lists the conversations out of order, and the notes still come out by creation time:
// conv-a, conv-b, conv-g. The archived conv-b is written too because -s is not given.
TEST_F(ExportRunE2e, VerboseRunOnAPipe) {
    writeExport("export.zip", {GAMMA, ALPHA, BETA});
    RunResult r = run({"keep", "-v", "export.zip", "vault"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "Loading conversations from " + w() +
                         "/export.zip... done (3 loaded).\n"
                         "Looking for previously-exported conversations in " +
                         vault() +
                         "...\n"
                         "done (0 found).\n"
                         "Processing conversations...\n"
                         "  Wrote conversation conv-a to 2024/03/2024-03-15/Alpha plans.md\n"
                         "  Wrote conversation conv-b to 2024/04/2024-04-02/Beta 100 sure.md\n"
                         "  Wrote conversation conv-g to 2024/05/2024-05-20/Gamma s.md\n"
                         "Finished processing conversations.\n"
                         "Wrote conversation index to " +
                         vault() + "/My ChatGPT Conversations.md\n" + summary(0, 0, 0, 3, 3));
    EXPECT_TRUE(fs::is_regular_file(work() / "vault/2024/03/2024-03-15/Alpha plans.md"));
}

// Off a terminal, terse progress is one dot per item. The scan finds no note and leaves just a
// space before the newline, while three conversations give three dots.
TEST_F(ExportRunE2e, TerseRunOnAPipeShowsDots) {
    writeExport("export.zip", {ALPHA, BETA, GAMMA});
    RunResult r = run({"keep", "export.zip", "vault"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "Loading conversations from " + w() +
                         "/export.zip... done (3 loaded).\n"
                         "Looking for previously-exported conversations in " +
                         vault() +
                         "... \n"
                         "done (0 found).\n"
                         "Processing conversations... ...\n"
                         "done.\n"
                         "Wrote conversation index to " +
                         vault() + "/My ChatGPT Conversations.md\n" + summary(0, 0, 0, 3, 3));
}

TEST_F(ExportRunE2e, TerseRunOnATerminalRotatesAndColours) {
    writeExport("export.zip", {ALPHA, BETA, GAMMA});
    RunResult r = run({"keep", "export.zip", "vault"}, true);
    // Moves the cursor one column left, overwrites the character with a space and moves left
    // again.
    const std::string erase = "\x1b[1D \x1b[1D";
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "Loading conversations from " + w() +
                         "/export.zip... done (3 loaded).\n"
                         "Looking for previously-exported conversations in " +
                         vault() +
                         "... "
                         "done (0 found).\n"
                         "Processing conversations... |" +
                         erase + "\\" + erase + "-" + erase +
                         "done.\n"
                         "Wrote conversation index to " +
                         vault() + "/My ChatGPT Conversations.md\n" + summary(0, 0, 0, 3, 3, "", GREEN));
}

// The long options stand for -v and -n. Without a scan there is no line about earlier notes, and a
// single conversation puts the heading into the singular.
TEST_F(ExportRunE2e, VerboseRunOnATerminalWritesNoteLinesInGreen) {
    writeExport("export.zip", {ALPHA});
    RunResult r = run({"keep", "--verbose", "--noscan", "export.zip", "vault"}, true);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              "I'm not going to look for previously exported conversations.\n\n"
              "Loading conversations from " +
                  w() +
                  "/export.zip... done (1 loaded).\n"
                  "Processing conversation...\n"
                  "\x1b[32m  Wrote conversation conv-a to 2024/03/2024-03-15/Alpha plans.md\n\x1b[0m"
                  "Finished processing conversations.\n"
                  "Wrote conversation index to " +
                  vault() + "/My ChatGPT Conversations.md\n" + summary(0, 0, 0, 1, 1, "", GREEN));
}

TEST_F(ExportRunE2e, OutputToAFileCarriesNoStyling) {
    writeExport("export.zip", {ALPHA});
    RunSpec spec;
    spec.args = {"keep", "-v", "export.zip", "vault"};
    spec.stdoutFile = root() / "out.txt";
    RunResult r = run(spec);
    // With a file as the program's standard output r.out stays empty, so the text is read back
    // from the file after the run.
    std::string out = testsupport::readFile(root() / "out.txt");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(out.find("  Wrote conversation conv-a to 2024/03/2024-03-15/Alpha plans.md\n"),
              std::string::npos);
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
}

TEST_F(ExportRunE2e, SecondRunFindsItsNotesAndSkipsWhatDidNotChange) {
    writeExport("export.zip", {ALPHA});
    // The later runs depend on the note and index that this one leaves behind, hence the
    // assertion. The export stays the same, so there is no update to pick up.
    ASSERT_EQ(run({"keep", "export.zip", "vault"}).status, 0);
    RunResult verbose = run({"keep", "-v", "export.zip", "vault"});
    EXPECT_EQ(verbose.status, 0);
    EXPECT_EQ(verbose.out,
              "Loading conversations from " + w() +
                  "/export.zip... done (1 loaded).\n"
                  "Looking for previously-exported conversations in " +
                  vault() +
                  "...\n"
                  "  \"Alpha plans\" found at " +
                  vault() +
                  "/2024/03/2024-03-15/Alpha plans.md\n"
                  "done (1 found).\n"
                  "Found a conversation index at " +
                  vault() +
                  "/My ChatGPT Conversations.md\n"
                  "Processing conversation...\n"
                  "  Skipping because it has not been updated since a previous export: Alpha plans\n"
                  "Finished processing conversations.\n"
                  "Wrote conversation index to " +
                  vault() + "/My ChatGPT Conversations.md\n" + summary(1, 0, 0, 0, 1));
    // The earlier note gives one dot in the scan, and the conversation gives one in the processing
    // although it is skipped.
    RunResult terse = run({"keep", "export.zip", "vault"});
    EXPECT_EQ(terse.out, "Loading conversations from " + w() +
                             "/export.zip... done (1 loaded).\n"
                             "Looking for previously-exported conversations in " +
                             vault() +
                             "... .\n"
                             "done (1 found).\n"
                             "Found a conversation index at " +
                             vault() +
                             "/My ChatGPT Conversations.md\n"
                             "Processing conversation... .\n"
                             "done.\n"
                             "Wrote conversation index to " +
                             vault() + "/My ChatGPT Conversations.md\n" + summary(1, 0, 0, 0, 1));
}

TEST_F(ExportRunE2e, AnEarlierNoteWithoutTitleIsListedByItsIdAndNoConversationCountsAsMany) {
    writeExport("export.zip", {});
    // The front matter holds an id and no title, so the scan prints the id in its place. The note
    // is not part of the empty export, so the total stays 0, and zero takes the plural heading.
    testsupport::writeFile(work() / "vault" / "old.md", "---\nchatGPT_conversation_id: id-1\n---\nText\n");
    RunResult r = run({"keep", "-v", "export.zip", "vault"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Loading conversations from " + w() +
                         "/export.zip... done (0 loaded).\n"
                         "Looking for previously-exported conversations in " +
                         vault() +
                         "...\n"
                         "  \"id-1\" found at " +
                         vault() +
                         "/old.md\n"
                         "done (1 found).\n"
                         "Processing conversations...\n"
                         "Finished processing conversations.\n"
                         "Wrote conversation index to " +
                         vault() + "/My ChatGPT Conversations.md\n" + summary(0, 0, 0, 0, 0));
}

// A FIFO is never opened: a scan that read one would wait for a writer forever (the runner
// stops a program that hangs).
TEST_F(ExportRunE2e, FifosInTheVaultArePassedOver) {
    writeExport("export.zip", {ALPHA});
    fs::create_directories(work() / "vault");
    // The .md ending makes the FIFO look like a note to a scan that goes by names alone. The link
    // is a second way in: its relative target is resolved from the vault folder, so opening
    // link.md would open the FIFO.
    ASSERT_EQ(::mkfifo((work() / "vault" / "pipe.md").c_str(), 0644), 0);
    fs::create_symlink("pipe.md", work() / "vault" / "link.md");
    RunResult r = run({"keep", "-v", "export.zip", "vault"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "Loading conversations from " + w() +
                         "/export.zip... done (1 loaded).\n"
                         "Looking for previously-exported conversations in " +
                         vault() +
                         "...\n"
                         "done (0 found).\n"
                         "Processing conversation...\n"
                         "  Wrote conversation conv-a to 2024/03/2024-03-15/Alpha plans.md\n"
                         "Finished processing conversations.\n"
                         "Wrote conversation index to " +
                         vault() + "/My ChatGPT Conversations.md\n" + summary(0, 0, 0, 1, 1));

    // Without the scan, a FIFO where the note would go is no earlier note; the name is taken.
    const fs::path notes = work() / "vault" / "2024/03/2024-03-15";
    // The first run wrote a real note here. A FIFO takes over its name, so the second run must
    // neither open it nor count the conversation as exported; it writes to "Alpha plans (1).md"
    // instead.
    fs::remove(notes / "Alpha plans.md");
    ASSERT_EQ(::mkfifo((notes / "Alpha plans.md").c_str(), 0644), 0);
    r = run({"keep", "-vn", "export.zip", "vault"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "I'm not going to look for previously exported conversations.\n\n"
              "Loading conversations from " +
                  w() +
                  "/export.zip... done (1 loaded).\n"
                  "Processing conversation...\n"
                  "  Wrote conversation conv-a to 2024/03/2024-03-15/Alpha plans (1).md\n"
                  "Finished processing conversations.\n"
                  "Wrote conversation index to " +
                  vault() + "/My ChatGPT Conversations.md\n" + summary(0, 0, 0, 1, 1));
}

// Each conversation meets a different rule: conv-a began in March, before the lower bound; conv-b
// is in range but archived; conv-d passes; conv-g began after the upper bound. The lower bound
// includes its day and the upper one does not. An option's value may follow a space or an equals
// sign, and short options may be bundled.
TEST_F(ExportRunE2e, DryRunWithDatesAndArchivedSkipped) {
    writeExport("export.zip", {ALPHA, BETA, DELTA, GAMMA});
    RunResult r =
        run({"keep", "-dnsv", "--after", "2024-04-01", "--before=2024-05-01", "export.zip", "vault"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // The results are spelled out because summary() has no wording for a dry run. The counts add
    // up to the total: 0 + 1 + 1 + 1 + 0 + 1 = 4.
    EXPECT_EQ(r.out,
              "This is only a dry run.  I won't make any changes to your filesystem.\n"
              "I'm not going to look for previously exported conversations.\n\n"
              "Loading conversations from " +
                  w() +
                  "/export.zip... done (4 loaded).\n"
                  "Processing conversations...\n"
                  // One conversation after the other, in the order of creation.
                  "  Skipping because it did not begin on or after 2024-04-01: Alpha plans\n"
                  "  Skipping because it is archived: Beta 100% sure\n"
                  "  Wrote conversation conv-d to 2024/04/2024-04-10/Delta.md\n"
                  "  Skipping because it did not begin before 2024-05-01: Gamma %s\n"
                  "Finished processing conversations.\n"
                  "Would have written conversation index to " +
                  vault() +
                  "/My ChatGPT Conversations.md if this were not a dry run.\n"
                  "\nResults:\n"
                  "       0 skipped because there have been no updates to the conversation since a "
                  "previous export\n"
                  "       1 skipped because they did not begin on or after 2024-04-01\n"
                  "       1 skipped because they did not begin before 2024-05-01\n"
                  "       1 skipped because the conversation is archived\n"
                  "       0 skipped due to errors\n"
                  "       1 would have been converted to markdown if this were not a dry run\n"
                  "--------\n"
                  "       4 total conversations\n\n");
    // The log says "Wrote" for conv-d even in a dry run, so the absent folder is what shows that
    // nothing was created.
    EXPECT_FALSE(fs::exists(work() / "vault"));
}

TEST_F(ExportRunE2e, ADateBeyondTheYear32767) {
    // The last second of 39999-12-31 and the first of June 50000, UTC.
    const TestConversation eve{"conv-e", "Eve", 1200110860799LL, 1200110860799LL, CHAT};
    // Both years are past 32767, the largest that std::chrono::year can hold, so date code built
    // on that type alone cannot represent them.
    const TestConversation far{"conv-f", "Far ahead", 1515693513600LL, 1515693513600LL, CHAT};
    writeExport("export.zip", {far, eve, ALPHA});
    // The bound is exclusive and falls one second after conv-e, which is therefore written, while
    // conv-f is skipped: 2 written and 1 skipped make 3. These five-digit years take a plus sign,
    // in the option as in the folder names.
    RunResult r = run({"keep", "-v", "--before", "+40000-01-01", "export.zip", "vault"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "Loading conversations from " + w() +
                         "/export.zip... done (3 loaded).\n"
                         "Looking for previously-exported conversations in " +
                         vault() +
                         "...\n"
                         "done (0 found).\n"
                         "Processing conversations...\n"
                         "  Wrote conversation conv-a to 2024/03/2024-03-15/Alpha plans.md\n"
                         "  Wrote conversation conv-e to +39999/12/+39999-12-31/Eve.md\n"
                         "  Skipping because it did not begin before +40000-01-01: Far ahead\n"
                         "Finished processing conversations.\n"
                         "Wrote conversation index to " +
                         vault() + "/My ChatGPT Conversations.md\n" +
                         summary(0, 0, 0, 2, 3, "", "",
                                 "       1 skipped because they did not begin before +40000-01-01\n"));
}

TEST_F(ExportRunE2e, FailuresToWriteANoteAndTheIndexAreCountedAndTheRunGoesOn) {
    writeExport("export.zip", {ALPHA});
    // A file where the date folders must go, and a folder where the index must go.
    testsupport::writeFile(work() / "vault" / "2024", "");
    fs::create_directories(work() / "vault" / "My ChatGPT Conversations.md");
    RunResult r = run({"keep", "-n", "export.zip", "vault"}, true);
    EXPECT_EQ(r.status, 0);
    // The failed note and the failed index make two errors for one conversation, and the status is
    // still 0. The error line is red on this terminal; nothing was written, so the line below it
    // has no colour.
    EXPECT_EQ(r.out,
              "I'm not going to look for previously exported conversations.\n\n"
              "Loading conversations from " +
                  w() +
                  "/export.zip... done (1 loaded).\n"
                  "Processing conversation... done.\n" +
                  summary(0, 0, 2, 0, 1, RED, ""));
    const std::string noteFile = vault() + "/2024/03/2024-03-15/Alpha plans.md";
    EXPECT_TRUE(r.err.starts_with("\nI can't create the directory \"" + vault() + "/2024/03/2024-03-15\""))
        << r.err;
    EXPECT_NE(r.err.find("\n  I was trying to write: Alpha plans\n"
                         "   with conversation ID: conv-a\n"
                         "            to the file: " +
                         noteFile +
                         "\n"
                         "      but I encountered: IoError\n\n"),
              std::string::npos)
        << r.err;
    // The index failure is reported last, in a block of its own that has no "to the file" line for
    // the index, as the next check confirms.
    EXPECT_TRUE(r.err.ends_with("\n          I encountered: IoError\n\n")) << r.err;
    EXPECT_EQ(r.err.find("to the file: " + vault() + "/My ChatGPT"), std::string::npos);
    // Standard error is no terminal here: the block's colours are stripped.
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
}

TEST_F(ExportRunE2e, UnhandledMessageTypesAreReportedAfterTheSummary) {
    TestConversation odd{"conv-odd",
                         "Odd",
                         1710511385,
                         1710514800,
                         {{"user", "Summarise it"}, {"tool", "A page", "sonic_webpage", "web", "all"}}};
    writeExport("export.zip", {odd});
    RunResult r = run({"keep", "export.zip", "vault"});
    EXPECT_EQ(r.status, 0);
    // The second message has the content type without a conversion, and its position shows in the
    // id conv-odd-m2. The conversation still counts as written, not as an error.
    const std::string block =
        "    - in conversation conv-odd:\n"
        "      - author role: tool\n"
        "      - author name: web\n"
        "      - recipient: all\n"
        "      - content type: sonic_webpage\n"
        "      - message id: conv-odd-m2\n";
    // The report is split: the details end standard output, and the text that leads into them goes
    // to standard error. The runner collects the two apart, so their order on a screen is not
    // tested.
    EXPECT_TRUE(r.out.ends_with(summary(0, 0, 0, 1, 1) + block)) << r.out;
    // The console layer is gone by then: the report keeps its styles even off a terminal.
    EXPECT_TRUE(r.err.starts_with("\n---\n\n\x1b[1;31mOops, it looks like your ChatGPT export")) << r.err;
    EXPECT_TRUE(
        r.err.ends_with("\x1b[1m[Please email the following to support@example.org]"
                        "\x1b[0m\n  - 1 unhandled message type(s):\n"))
        << r.err;
}

TEST_F(ExportRunE2e, OptionsEndAtDoubleDash) {
    // The name begins with a dash, so without "--" the archive would be read as options.
    writeExport("-odd.zip", {ALPHA});
    RunResult r = run({"keep", "-v", "--", "-odd.zip", "vault"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("Loading conversations from " + w() + "/-odd.zip... done")) << r.out;
}

std::string today() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    // A four-digit year gives ten characters plus the terminating zero, which fit in sixteen.
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

TEST_F(ExportRunE2e, AFailedExportEndsInAnErrorReport) {
    // The archive is a readable ZIP file but holds no conversations.json, and that makes the
    // export fail.
    testsupport::ZipWriter().add("other.json", "[]").write(work() / "export.zip");
    RunResult r = run({"keep", "export.zip", "vault"});
    // The home folder is new for each test, so this is the first report and its number is 1.
    fs::path report = documents() / "Error Reports" / ("Scrollwick-oops-" + today() + "-1.txt");
    // Status 4 goes with a report that was saved; the next test gets 5 when saving fails.
    EXPECT_EQ(r.status, 4);
    EXPECT_TRUE(r.out.ends_with(
        "\n\nI encountered an error and saved a detailed error report in\n" + report.string() +
        ".\n\nIf you are running the latest version of Scrollwick, please consider sending a\n"
        "copy of this report to support@example.org and we will\n"
        "do our best to correct the issue.  You can paste the error report into\n"
        "the body of the message or simply attach it.  The report should not\n"
        "contain any of your sensitive information or data, and we invite you to\n"
        "review the report before sending it.\n\n"
        "You can view our privacy policy at https://www.example.org/scrollwick/privacy-policy.\n\n"
        "Thank you for helping to make Scrollwick better!\n\n"))
        << r.out;
    ASSERT_TRUE(fs::exists(report));
    // The report repeats the archive path as typed but gives the vault as an absolute path.
    std::string text = testsupport::readFile(report);
    EXPECT_TRUE(text.starts_with("Scrollwick error report ")) << text;
    // The keep command reports with its options and without an activity.
    EXPECT_NE(text.find("\nOptions:\n      Zip path: export.zip\n     Vault dir: " + vault() + "\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("Error occurred while"), std::string::npos);
}

TEST_F(ExportRunE2e, AReportThatCannotBeWrittenIsPrinted) {
    // The test process writes the archive itself; the limit on file writes is set later, in the
    // program's process alone, and does not affect it.
    testsupport::ZipWriter().add("other.json", "[]").write(work() / "export.zip");
    RunSpec spec;
    spec.args = {"keep", "export.zip", "vault"};
    spec.fileWritesFail = true;
    RunResult r = run(spec);
    // Standard output is a pipe, which a file size limit does not cover, so the report can still
    // be printed there.
    EXPECT_EQ(r.status, 5);
    EXPECT_NE(r.out.find("\n\nI encountered an error.  A detailed error report can be found below.\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("---\n[error report]\nScrollwick error report "), std::string::npos);
    EXPECT_NE(r.out.find("Options:\n      Zip path: export.zip\n"), std::string::npos);
}

}  // namespace
}  // namespace e2e
