#include "scrollwick/lib/ThreadBudget.hpp"

#include <algorithm>

#include "util/Descriptors.hpp"
#include "util/ThreadPool.hpp"

namespace scrollwick::lib {

ThreadBudget ThreadBudget::of(std::size_t processors, std::size_t spareDescriptors) {
    ThreadBudget budget;
    if (processors <= 1) return budget;
    // Up to four processors a worker on each: the pipeline's threads and the run's own wait on
    // each other much of the time (two workers on two processors load a quarter faster than
    // one). Beyond that the pipeline keeps three processors, and the workers never fall below
    // the four they had on four processors.
    const std::size_t workers =
        processors <= FULL_WORKERS ? processors : std::max(FULL_WORKERS, processors - PIPELINE_THREADS);
    if (spareDescriptors < 64 + 2 * workers) return budget;
    budget.workers = workers;
    budget.loading = workers >= SEGMENT_WORKERS ? Loading::Segments : Loading::OneStream;
    budget.scanReaders = std::clamp<std::size_t>(workers / 4, 1, MAX_SCAN_READERS);
    return budget;
}

ThreadBudget ThreadBudget::ofThisProcess() {
    return of(util::ThreadPool::availableCores(), util::spareFileDescriptors());
}

std::size_t ThreadBudget::mostBusy() const {
    if (loading == Loading::Plain) return 1;
    return 1 + workers + PIPELINE_THREADS + scanReaders;
}

std::string_view ThreadBudget::nameOf(Loading loading) {
    switch (loading) {
        case Loading::Plain:
            return "plain";
        case Loading::OneStream:
            return "one stream";
        case Loading::Segments:
            return "segments";
    }
    return "plain";
}

}  // namespace scrollwick::lib
