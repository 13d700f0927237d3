#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "scrollwick/lib/ZipRawStream.hpp"
#include "util/BlockingQueue.hpp"
#include "util/BufferPool.hpp"

namespace scrollwick::lib {

// The data of an archive entry, inflated ahead on threads of their own: one reads the stored
// bytes, one inflates them with ISA-L (about twice as fast as zlib), and one follows the same
// bytes with DeflateCheck, so that the data counts only when zlib would have inflated the same
// stream to its end. The output comes in order, in chunks. Any doubt (a failure to
// read, ISA-L's refusal, the check's, an early end) makes the data unsound; the caller then
// reads the entry again the plain way, which tells what went wrong.
class InflatePipeline {
public:
    explicit InflatePipeline(std::unique_ptr<ZipRawStream> raw);
    ~InflatePipeline();
    InflatePipeline(const InflatePipeline&) = delete;
    InflatePipeline& operator=(const InflatePipeline&) = delete;

    // The next piece of the data; none at its end and after a failure. The piece's buffer
    // returns to the pipeline when the piece is let go.
    using Piece = util::BufferPool::Handle;
    std::optional<Piece> next();
    // Stops reading; what was not delivered is dropped.
    void cancel();
    // Once next() has given none: whether all of the data was delivered, as zlib would have
    // delivered it.
    bool sound();

private:
    using RawChunk = util::BufferPool::Handle;

    void readAndInflate();
    void readStored();
    void inflateAll();
    void copyStored();
    void check();
    void join();

    std::unique_ptr<ZipRawStream> _raw;
    std::shared_ptr<util::BufferPool> _outputBuffers;
    std::shared_ptr<util::BufferPool> _rawBuffers;
    util::BlockingQueue<Piece> _output;
    util::BlockingQueue<RawChunk> _toInflate;
    util::BlockingQueue<RawChunk> _rawChunks;
    std::atomic<bool> _failed{false};
    std::atomic<bool> _complete{false};
    std::atomic<bool> _checked{true};
    std::thread _reader;
    std::thread _storedReader;
    std::thread _checker;
};

}  // namespace scrollwick::lib
