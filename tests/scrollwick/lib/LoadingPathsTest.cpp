// Every way of loading the export gives the run the same conversations: the plain way on one
// thread, one stream inflated ahead, and segments inflated side by side, here in pieces small
// enough that a small export is cut into many reads and segments, and blocks begin in bytes
// that the check has already let go.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "RunFixture.hpp"
#include "scrollwick/lib/ThreadBudget.hpp"

namespace {

using namespace runfixture;
using scrollwick::lib::ThreadBudget;

// A run on the threads of a budget, whatever the machine.
class PinnedRun : public TestRun {
public:
    PinnedRun(const scrollwick::lib::CmdKeep& options, RecordingView* view, ThreadBudget budget)
        : TestRun(options, view), _budget(budget) {
        loadInPieces(3000, 997);
    }

protected:
    ThreadBudget threadBudget() const override { return _budget; }

private:
    ThreadBudget _budget;
};

// Conversations with long answers of words in no order, so that the stream has blocks of every
// length; the later export has every third one updated, with another answer.
std::vector<ConversationSpec> conversations(bool later) {
    static const std::vector<std::string> words = {"note", "café",  "the", "`code`", "**bold**",
                                                   "a",    "vault", "\n",  "export", "chat"};
    std::vector<ConversationSpec> all;
    std::uint32_t state = 7;
    for (int i = 0; i < 150; ++i) {
        const double created = epoch(2024, 3, 1 + i % 28, 9, i % 60, 0);
        std::string answer = "Answer " + std::to_string(i);
        for (int w = 0; w < 200; ++w) {
            state = state * 1103515245u + 12345u;
            answer += ' ' + words[(state >> 16) % words.size()] + std::to_string((state >> 8) % 89);
        }
        const bool updated = later && i % 3 == 0;
        if (updated) answer += " and more";
        ConversationSpec c = simpleConversation("c-" + std::to_string(i), "Topic " + std::to_string(i % 40),
                                                created, created + (updated ? 86400 : 600));
        c.messages.push_back(msg("assistant", answer));
        all.push_back(std::move(c));
    }
    return all;
}

struct Outcome {
    std::vector<std::string> events;
    std::map<std::string, std::string> vault;
};

// A first run into an empty folder and a second one over it with the later export.
std::vector<Outcome> twoRuns(const ThreadBudget& budget) {
    Workspace ws;
    std::vector<Outcome> outcomes;
    for (const bool later : {false, true}) {
        writeExport(ws.zip(), conversations(later));
        auto cmd = makeOptions(ws.options());
        RecordingView view;
        view.root = cmd->outputDirectory();
        PinnedRun run(*cmd, &view, budget);
        run.export_();
        EXPECT_TRUE(view.brokenPromises.empty()) << view.brokenPromises.front();
        outcomes.push_back({view.lines, snapshot(ws.vault())});
    }
    return outcomes;
}

TEST(LoadingPaths, OneStreamAndSegmentsInSmallPiecesLoadWhatThePlainWayLoads) {
    constexpr std::size_t PLENTY = 1 << 20;
    const std::vector<Outcome> plain = twoRuns(ThreadBudget::of(1, PLENTY));
    ASSERT_EQ(plain.size(), 2u);
    EXPECT_NE(plain[1].vault, plain[0].vault);
    for (const std::size_t processors : {2, 4, 8}) {
        const ThreadBudget budget = ThreadBudget::of(processors, PLENTY);
        const std::vector<Outcome> ahead = twoRuns(budget);
        ASSERT_EQ(ahead.size(), 2u);
        for (std::size_t run = 0; run < 2; ++run) {
            const std::string which = std::to_string(processors) + " processors (" +
                                      std::string(ThreadBudget::nameOf(budget.loading)) + "), run " +
                                      std::to_string(run + 1);
            EXPECT_EQ(ahead[run].events, plain[run].events) << which;
            EXPECT_TRUE(ahead[run].vault == plain[run].vault) << which;
        }
    }
}

}  // namespace
