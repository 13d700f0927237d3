#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "inflating/CarriedFailure.hpp"
#include "inflating/ZipRawStream.hpp"
#include "util/BlockingQueue.hpp"
#include "util/BufferPool.hpp"
#include "util/TaskGroup.hpp"
#include "util/ThreadPool.hpp"

namespace inflating {

// How a deflated entry is inflated: in one stream, or also in segments on a pool's workers.
enum class InflateMode { OneStream, Segments };

// The data of an archive entry, inflated ahead on threads of their own: one reads the stored
// bytes, one inflates them with ISA-L (about twice as fast as zlib), and one follows the same
// bytes with DeflateCheck, so that the data counts only when zlib would have inflated the same
// stream to its end. In segments, the check also splits the stream into segments of whole
// blocks (SegmentInflate): the inflating thread takes them in order, and when it falls behind
// the check, workers take the segments it has not come to, each at about three times the cost
// of taking it in order. The output comes in order, in chunks. Any
// doubt (a failure to read, ISA-L's refusal, the check's, an early end) makes the data
// unsound; the caller then reads the entry again the plain way, which tells what went wrong.
// Any other failure on the pipeline's threads (short of memory, a fault of the program) is
// thrown to the reader of the output by next() or sound(), once the other threads have stopped.
class InflatePipeline {
public:
    // Stored bytes per segment: enough to make handing one over cheap, few enough to keep
    // the segments under way a small part of a run's memory.
    static constexpr std::size_t SEGMENT_BYTES = 128 * 1024;
    // With fewer workers than this, segments gain too little to be worth their cost: on four
    // workers one stream loads as fast or faster, on five segments are faster.
    static constexpr std::size_t PARALLEL_WORKERS = 5;
    // Segments that the inflating thread may have before it before workers help.
    static constexpr std::size_t LAG = 2;
    // Stored bytes read at once.
    static constexpr std::size_t READ_BYTES = 1 << 20;

    // Segments are inflated on the pool, which they need; in one stream, none is used. Tests
    // make segments and reads small, so that a small stream spans many of each.
    InflatePipeline(std::unique_ptr<ZipRawStream> raw, InflateMode mode, util::ThreadPool* pool = nullptr,
                    std::size_t segmentBytes = SEGMENT_BYTES, std::size_t readBytes = READ_BYTES);
    ~InflatePipeline();
    InflatePipeline(const InflatePipeline&) = delete;
    InflatePipeline& operator=(const InflatePipeline&) = delete;

    // The next piece of the data; none at its end and after a failure that makes the data
    // unsound. The piece's buffer returns to the pipeline when the piece is let go.
    using Piece = util::BufferPool::Handle;
    std::optional<Piece> next();
    // Stops reading; what was not delivered is dropped.
    void cancel();
    // Once next() has given none: whether all of the data was delivered, as zlib would have
    // delivered it.
    bool sound();

private:
    using RawChunk = util::BufferPool::Handle;
    struct Segment;

    void readAndInflate();
    void readStored();
    void inflateAll();
    void copyStored();
    void check();
    void checkAndSplit();
    void inflateInOrder();
    void inflateSegment(Segment& segment, bool inOrder);
    std::optional<Piece> nextOfSegments();
    void fail(std::exception_ptr failure) noexcept;
    void rethrowCarried();
    void join();

    std::unique_ptr<ZipRawStream> _raw;
    std::size_t _readBytes;
    std::shared_ptr<util::BufferPool> _outputBuffers;
    std::shared_ptr<util::BufferPool> _rawBuffers;
    util::BlockingQueue<Piece> _output;
    util::BlockingQueue<RawChunk> _toInflate;
    util::BlockingQueue<RawChunk> _rawChunks;
    std::atomic<bool> _failed{false};
    std::atomic<bool> _complete{false};
    std::atomic<bool> _checked{true};
    CarriedFailure _carried;
    std::jthread _reader;
    std::jthread _storedReader;
    std::jthread _checker;

    // Segments in the order of the stream, bounded so that few are under way: for the
    // reader of the output, and for the inflating thread.
    std::size_t _segmentBytes;
    std::unique_ptr<util::BlockingQueue<std::shared_ptr<Segment>>> _segments;
    std::unique_ptr<util::BlockingQueue<std::shared_ptr<Segment>>> _inOrder;
    // The number of the segment that the inflating thread is at.
    std::atomic<std::size_t> _inOrderAt{0};
    std::deque<Piece> _delivering;
    // Last, so that its tasks are done before the rest goes.
    std::unique_ptr<util::TaskGroup> _inflating;
};

}  // namespace inflating
