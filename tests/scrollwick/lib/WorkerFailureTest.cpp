// A failure met while a note is made, on a worker or on the run's own thread, ends the run
// the same way: the same events, the same exception out of the run, the same notes left,
// and no work of the run still going once the exception is out.

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "RunFixture.hpp"
#include "util/Exceptions.hpp"
#include "util/ThreadPool.hpp"

namespace {

using namespace runfixture;
using Lines = std::vector<std::string>;

// Keeps this thread, and the threads it starts, on one processor while it lives: a run
// started then has no pool.
class OneProcessor {
public:
    OneProcessor() {
        CPU_ZERO(&_saved);
        if (::sched_getaffinity(0, sizeof _saved, &_saved) != 0) throw std::runtime_error("no affinity");
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (!CPU_ISSET(cpu, &_saved)) continue;
            CPU_SET(cpu, &one);
            break;
        }
        if (::sched_setaffinity(0, sizeof one, &one) != 0) throw std::runtime_error("no affinity");
    }
    ~OneProcessor() { ::sched_setaffinity(0, sizeof _saved, &_saved); }
    OneProcessor(const OneProcessor&) = delete;
    OneProcessor& operator=(const OneProcessor&) = delete;

private:
    cpu_set_t _saved;
};

// A run whose clock may fail, and that counts the notes begun once the run is over.
class WatchedRun : public TestRun {
public:
    WatchedRun(const scrollwick::lib::CmdKeep& options, RecordingView& view, bool clockFails,
               const std::atomic<bool>& over, std::atomic<int>& lateNotes)
        : TestRun(options, &view), _clockFails(clockFails), _over(over), _lateNotes(lateNotes) {}

protected:
    PreciseInstant now() const override {
        if (_over) ++_lateNotes;
        if (_clockFails) throw std::length_error("the clock stopped");
        return clock;
    }

private:
    bool _clockFails;
    const std::atomic<bool>& _over;
    std::atomic<int>& _lateNotes;
};

struct Outcome {
    Lines events;
    std::string failure;
    std::map<std::string, std::string> vault;
    int lateNotes = 0;
};

Outcome runOnce(const std::vector<ConversationSpec>& conversations, bool clockFails) {
    Workspace ws;
    ws.write("Kept.md",
             "---\nchatGPT_conversation_id: \"c00\"\nchatGPT_update_time: 2030-01-01T00:00:00Z\n---\nmine\n");
    writeExport(ws.zip(), conversations);
    auto options = makeOptions(ws.options());
    RecordingView view;
    view.root = ws.vault();
    std::atomic<bool> over{false};
    std::atomic<int> lateNotes{0};
    Outcome outcome;
    {
        WatchedRun run(*options, view, clockFails, over, lateNotes);
        try {
            run.export_();
            outcome.failure = "none";
        } catch (const std::exception& e) {
            outcome.failure = util::shortTypeName(e) + ": " + e.what();
        }
        over = true;
        outcome.vault = snapshot(ws.vault());
        // Its end joins the workers, which first run whatever was still left to them.
    }
    outcome.events = view.lines;
    outcome.lateNotes = lateNotes;
    return outcome;
}

TEST(WorkerFailure, EndsTheRunAsOnOneProcessor) {
    if (util::ThreadPool::availableCores() < 2) GTEST_SKIP() << "needs two processors";
    const double t = epoch(2024, 3, 15, 14, 0, 0);
    std::vector<ConversationSpec> conversations;
    for (int i = 0; i < 60; ++i) {
        const std::string id = (i < 10 ? "c0" : "c") + std::to_string(i);
        conversations.push_back(simpleConversation(id, "Note " + id, t + i, t + i));
    }
    // A text part followed by a number cannot be joined into the message's text.
    conversations[3].messages.push_back(msg("user", "", t + 10));
    conversations[3].messages.back().partsJson = "[\"words\", 42]";

    struct Case {
        const char* name;
        bool clockFails;
        std::string failure;
    };
    const Case cases[] = {
        {"the clock fails for every note", true, "length_error: the clock stopped"},
        {"the fourth note cannot be rendered", false, "TypeError"},
    };
    for (const Case& c : cases) {
        Outcome one;
        {
            OneProcessor limit;
            one = runOnce(conversations, c.clockFails);
        }
        const Outcome many = runOnce(conversations, c.clockFails);
        EXPECT_TRUE(one.failure.starts_with(c.failure)) << c.name << ": " << one.failure;
        EXPECT_EQ(many.failure, one.failure) << c.name;
        EXPECT_EQ(many.events, one.events) << c.name;
        EXPECT_EQ(many.vault, one.vault) << c.name;
        EXPECT_EQ(many.lateNotes, 0) << c.name;
    }
}

}  // namespace
