#pragma once

#include <cstddef>
#include <string_view>

#include "inflating/InflatePipeline.hpp"

namespace scrollwick::lib {

// How many threads of each kind a run starts, from the processors it may run on. Every
// thread a run starts is counted here.
struct ThreadBudget {
    // How the export is loaded.
    enum class Loading {
        // On the run's thread alone, with zlib; there are no workers.
        Plain,
        // Inflated in one stream ahead of the binding, on the pipeline's threads.
        OneStream,
        // Inflated in segments, by the pipeline's threads and, where they fall behind, the workers.
        Segments,
    };

    // Threads of the pipeline that loads the export ahead: one reads the stored bytes, one
    // inflates them, one checks them.
    static constexpr std::size_t PIPELINE_THREADS = 3;
    // Up to this many processors, a worker on each.
    static constexpr std::size_t FULL_WORKERS = 4;
    // With fewer workers the segments cost more than they give.
    static constexpr std::size_t SEGMENT_WORKERS = inflating::InflatePipeline::PARALLEL_WORKERS;
    // At most this many threads read notes for the scan made ahead; the walk is bound by the
    // file system more than by processors.
    static constexpr std::size_t MAX_SCAN_READERS = 3;

    Loading loading = Loading::Plain;
    // The pool's workers; none when loading is plain.
    std::size_t workers = 0;
    // The threads that read notes in the scan made while the export loads (the scan's own
    // thread among them); none when loading is plain.
    std::size_t scanReaders = 0;

    // The budget for a run that may use this many processors and has at least this many file
    // descriptors to spare: work ahead holds more files open at once than a run on one thread.
    static ThreadBudget of(std::size_t processors, std::size_t spareDescriptors);
    // The budget of this process: its affinity mask and its spare descriptors.
    static ThreadBudget ofThisProcess();

    // The most threads of a run that are busy at once, the run's own thread among them.
    std::size_t mostBusy() const;

    static std::string_view nameOf(Loading loading);
};

}  // namespace scrollwick::lib
