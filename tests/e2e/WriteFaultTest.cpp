// Writing one note fails halfway (its write, its close or its rename): the earlier note stays
// as it was, the failure is counted, the other notes are written and no temporary file stays.
// The failures come from a library preloaded into the program, which stops root too.
#include "e2e/E2eFixture.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace e2e {
namespace {

namespace fs = std::filesystem;

// The day folder in each note path is the UTC day of the first time: 1710511385 is 2024-03-15
// 14:03:05, so the note lies in 2024/03/2024-03-15. The three days differ, which lets a pattern on
// one day folder hit one note only.
const TestConversation ALPHA{"conv-a", "Alpha plans", 1710511385, 1710514800, {{"user", "Hello"}}};
const TestConversation BETA{"conv-b", "Beta", 1712050200, 1712052000, {{"user", "Hello"}}};
const TestConversation DELTA{"conv-d", "Delta", 1712743200, 1712743800, {{"user", "Hello"}}};

const std::string ALPHA_NOTE = "2024/03/2024-03-15/Alpha plans.md";
const std::string BETA_NOTE = "2024/04/2024-04-02/Beta.md";
const std::string DELTA_NOTE = "2024/04/2024-04-10/Delta.md";
const std::string INDEX = "My ChatGPT Conversations.md";

// The same conversations, each updated a day later with a new message.
std::vector<TestConversation> updated() {
    // Only the update time and the messages change. The paths come from the first time, so the
    // second run writes to the same three files and has something to replace.
    std::vector<TestConversation> later{ALPHA, BETA, DELTA};
    for (TestConversation& c : later) {
        c.updated += 86400;
        c.messages.push_back({"assistant", "Updated answer"});
    }
    return later;
}

// Both counts are right-aligned to eight columns, like the fixed zeros above them. The total stays
// at 3 because it counts conversations: a failed index adds an error without being one, so
// summary(1, 3) is a valid result.
std::string summary(int errors, int written) {
    return fmt::format(
        "\nResults:\n"
        "       0 skipped because there have been no updates to the conversation since a previous export\n"
        "       0 skipped because the conversation is archived\n"
        "{:8} skipped due to errors\n"
        "{:8} converted to markdown\n"
        "--------\n"
        "       3 total conversations\n\n",
        errors, written);
}

// One case of the parameterized test, handed unchanged to failingWrites. The pattern is a shell
// pattern, not a regular expression.
struct Fault {
    std::string operation;
    std::string pattern;  // the paths whose operation fails
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Fault.
// Failure messages then show the operation instead of the bytes of the struct.
void PrintTo(const Fault& f, std::ostream* out) { *out << f.operation; }

// Each test first calls firstRun and then keepFailing, which reads the export that firstRun left
// behind.
class WriteFaults : public E2eTest, public ::testing::WithParamInterface<Fault> {
protected:
    fs::path vault() const { return work() / "vault"; }

    // A run of keep with the operation failing for the matching paths.
    RunResult keepFailing(const Fault& fault) {
        RunSpec spec;
        // The run reports that it does not look for earlier conversations, so all three are
        // converted and none is skipped.
        spec.args = {"keep", "-v", "-n", "export.zip", "vault"};
        spec.environment = failingWrites(fault.operation, fault.pattern);
        return run(std::move(spec));
    }

    // Writes the first version of every note and the index.
    void firstRun() {
        // The first run has no fault, so every note and the index exist with their old text. The
        // export is then replaced by the updated one, which makes old and new text distinguishable
        // after the failing run.
        writeExport("export.zip", {ALPHA, BETA, DELTA});
        RunResult first = run({"keep", "export.zip", "vault"});
        ASSERT_EQ(first.status, 0) << first.out << first.err;
        writeExport("export.zip", updated());
    }

    // Finds files a broken write could leave: names that start with a dot or end in .tmp, at any
    // depth. The vault must exist, since the iterator throws on a missing folder.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(vault())) {
            std::string name = entry.path().filename().string();
            if (name.starts_with(".") || name.ends_with(".tmp")) found.push_back(entry.path().string());
        }
        return found;
    }

    std::string note(const std::string& relative) const { return testsupport::readFile(vault() / relative); }
};

TEST_P(WriteFaults, OneNoteFailsAndTheRestIsWritten) {
    firstRun();
    // Read between the two runs, as this is the text the failed write must not touch.
    const std::string betaBefore = note(BETA_NOTE);

    RunResult r = keepFailing(GetParam());
    // A run that did not exit normally has status -1 and no usable output, so the test stops here
    // and shows standard error. One failed note still gives exit status 0.
    ASSERT_NE(r.status, -1) << "ended by a signal\n" << r.err;
    EXPECT_EQ(r.status, 0);
    const std::string beta = (vault() / BETA_NOTE).string();
    // The whole output is compared, so a line claiming that conv-b was written would fail the
    // test. The index is still written after the failed note.
    EXPECT_EQ(r.out,
              "I'm not going to look for previously exported conversations.\n\n"
              "Loading conversations from " +
                  (work() / "export.zip").string() +
                  "... done (3 loaded).\n"
                  "Processing conversations...\n"
                  "  Wrote conversation conv-a to " +
                  ALPHA_NOTE +
                  "\n"
                  "  Wrote conversation conv-d to " +
                  DELTA_NOTE +
                  "\n"
                  "Finished processing conversations.\n"
                  "Wrote conversation index to " +
                  (vault() / INDEX).string() + "\n" + summary(1, 2));
    EXPECT_EQ(r.err, "\nI can't write to the the markdown file \"" + beta +
                         "\"\n"
                         "  I was trying to write: Beta\n"
                         "   with conversation ID: conv-b\n"
                         "            to the file: " +
                         beta +
                         "\n"
                         "      but I encountered: IoError\n\n");

    EXPECT_EQ(note(BETA_NOTE), betaBefore);
    // Only the updated export holds this text, so finding it proves that the second run replaced
    // the note.
    EXPECT_NE(note(ALPHA_NOTE).find("Updated answer"), std::string::npos);
    EXPECT_NE(note(DELTA_NOTE).find("Updated answer"), std::string::npos);
    EXPECT_EQ(leftovers(), std::vector<std::string>());
}

// For write and close the pattern matches names starting with a dot in the folder of Beta, which
// is the temporary file. For rename it names the final note, the target of the move. Alpha and
// Delta lie in other day folders and never match.
INSTANTIATE_TEST_SUITE_P(Operations, WriteFaults,
                         ::testing::Values(Fault{"write", "*/2024-04-02/.*"},
                                           Fault{"close", "*/2024-04-02/.*"},
                                           Fault{"rename", "*/2024-04-02/Beta.md"}),
                         [](const ::testing::TestParamInfo<Fault>& info) { return info.param.operation; });

// A plain TEST_F on the parameterized fixture: it runs once and must not call GetParam, which has
// no value here.
TEST_F(WriteFaults, AFailedIndexKeepsItsOldTextAndIsCounted) {
    firstRun();
    const std::string indexBefore = note(INDEX);

    // The index lies directly in the vault, so the pattern matches no note. All three notes are
    // converted and the index alone adds the error, hence summary(1, 3).
    RunResult r = keepFailing({"rename", "*/vault/" + INDEX});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.ends_with("Finished processing conversations.\n" + summary(1, 3))) << r.out;
    EXPECT_EQ(r.err, "\nI can't write to the the index \"" + (vault() / INDEX).string() +
                         "\"\n"
                         "          I encountered: IoError\n\n");
    EXPECT_EQ(note(INDEX), indexBefore);
    for (const std::string& written : {ALPHA_NOTE, BETA_NOTE, DELTA_NOTE}) {
        EXPECT_NE(note(written).find("Updated answer"), std::string::npos) << written;
    }
    EXPECT_EQ(leftovers(), std::vector<std::string>());
}

}  // namespace
}  // namespace e2e
