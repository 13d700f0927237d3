// How many threads of each kind a run starts on the processors it may use.

#include <gtest/gtest.h>

#include "scrollwick/lib/ThreadBudget.hpp"

namespace {

using scrollwick::lib::ThreadBudget;
using Loading = ThreadBudget::Loading;

// Enough descriptors that the number of processors alone decides the budget.
constexpr std::size_t PLENTY = 1 << 20;

TEST(ThreadBudget, OneProcessorOrFewDescriptorsRunPlain) {
    // Zero processors count like one, and 8 processors with just 10 descriptors fall back to the
    // plain way too.
    for (const ThreadBudget& budget :
         {ThreadBudget::of(0, PLENTY), ThreadBudget::of(1, PLENTY), ThreadBudget::of(8, 10)}) {
        EXPECT_EQ(budget.loading, Loading::Plain);
        EXPECT_EQ(budget.workers, 0u);
        EXPECT_EQ(budget.scanReaders, 0u);
        EXPECT_EQ(budget.mostBusy(), 1u);
    }
}

TEST(ThreadBudget, MoreProcessorsNeverMeanFewerWorkersNorTooManyThreads) {
    // The worker count of the round before; each round must reach at least this.
    std::size_t workers = 0;
    for (std::size_t processors = 1; processors <= 256; ++processors) {
        const ThreadBudget budget = ThreadBudget::of(processors, PLENTY);
        EXPECT_GE(budget.workers, workers) << processors;
        // The busy threads may outnumber the processors, but by 6 at most.
        EXPECT_LE(budget.mostBusy(), processors + 6) << processors;
        if (processors > 1) {
            EXPECT_GE(budget.scanReaders, 1u) << processors;
        }
        workers = budget.workers;
    }
}

TEST(ThreadBudget, LoadingPathByProcessors) {
    struct Case {
        std::size_t processors;
        Loading loading;
        std::size_t workers;
    };
    // The rows sit around the steps: workers stay at 4 from 4 to 7 processors, and at 8 the
    // loading changes to segments with 5 workers.
    for (const Case& c :
         {Case{2, Loading::OneStream, 2}, Case{3, Loading::OneStream, 3}, Case{4, Loading::OneStream, 4},
          Case{5, Loading::OneStream, 4}, Case{7, Loading::OneStream, 4}, Case{8, Loading::Segments, 5},
          Case{15, Loading::Segments, 12}}) {
        const ThreadBudget budget = ThreadBudget::of(c.processors, PLENTY);
        EXPECT_EQ(budget.loading, c.loading) << c.processors;
        EXPECT_EQ(budget.workers, c.workers) << c.processors;
    }
}

}  // namespace
