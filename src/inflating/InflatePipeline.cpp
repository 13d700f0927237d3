#include "inflating/InflatePipeline.hpp"

#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <stdexcept>

#include "inflating/DeflateCheck.hpp"
#include "inflating/SegmentInflate.hpp"
#include "util/Exceptions.hpp"

namespace inflating {

namespace {
constexpr std::size_t OUTPUT_CHUNK = 1 << 20;
// Enough to keep the threads apart, little enough to stay a small part of a run's memory.
constexpr std::size_t OUTPUT_QUEUE = 8;
constexpr std::size_t RAW_QUEUE = 8;
// No export comes near this many bytes of output per stored byte; a segment that does is
// not inflated ahead, so that a hostile one cannot take the memory of many.
constexpr std::size_t SEGMENT_RATIO_LIMIT = 64;

using Window = SegmentInflate::Window;
using WindowFuture = std::shared_future<std::shared_ptr<const Window>>;
}  // namespace

struct InflatePipeline::Segment {
    SegmentInflate::Segment blocks;
    std::size_t number = 0;
    // Whoever takes the segment first inflates it: the inflating thread or a worker.
    std::atomic<bool> taken{false};
    // The window before the segment, from the one before it; none for the first. A failed
    // segment hands on no window, and those after it fail too.
    WindowFuture before;
    std::promise<std::shared_ptr<const Window>> after;
    // The output in pieces; none when the segment failed.
    std::promise<std::optional<std::vector<Piece>>> output;
    std::future<std::optional<std::vector<Piece>>> outputReady = output.get_future();
};

InflatePipeline::InflatePipeline(std::unique_ptr<ZipRawStream> raw, InflateMode mode, util::ThreadPool* pool,
                                 std::size_t segmentBytes, std::size_t readBytes)
    : _raw(std::move(raw)),
      _readBytes(std::max<std::size_t>(1, readBytes)),
      _outputBuffers(util::BufferPool::of(OUTPUT_CHUNK)),
      _rawBuffers(util::BufferPool::of(_readBytes)),
      _output(OUTPUT_QUEUE),
      _toInflate(RAW_QUEUE),
      _rawChunks(RAW_QUEUE),
      _segmentBytes(std::max<std::size_t>(1, segmentBytes)) {
    if (mode == InflateMode::Segments && pool == nullptr)
        throw std::invalid_argument("segments are inflated on a pool");
    if (!_raw->deflated()) {
        _reader = std::jthread([this] { readAndInflate(); });
        return;
    }
    _checked = false;
    try {
        if (mode == InflateMode::Segments) {
            // A few segments per worker keep them all busy while the first waits for its turn.
            const std::size_t underWay = pool->size() + 4;
            _segments = std::make_unique<util::BlockingQueue<std::shared_ptr<Segment>>>(underWay);
            _inOrder = std::make_unique<util::BlockingQueue<std::shared_ptr<Segment>>>(underWay + 1);
            _inflating = std::make_unique<util::TaskGroup>(*pool, underWay + 1);
            _checker = std::jthread([this] { checkAndSplit(); });
            _reader = std::jthread([this] { inflateInOrder(); });
        } else {
            _checker = std::jthread([this] { check(); });
            _reader = std::jthread([this] { readAndInflate(); });
        }
        _storedReader = std::jthread([this] { readStored(); });
    } catch (...) {
        // A thread that did start waits for the others; it is stopped before it is joined.
        cancel();
        join();
        throw;
    }
}

InflatePipeline::~InflatePipeline() {
    cancel();
    join();
}

void InflatePipeline::join() {
    if (_storedReader.joinable()) _storedReader.join();
    if (_reader.joinable()) _reader.join();
    if (_checker.joinable()) _checker.join();
    if (_inflating) _inflating->wait();
}

std::optional<InflatePipeline::Piece> InflatePipeline::next() {
    std::optional<Piece> piece;
    if (!_carried.any()) piece = _segments ? nextOfSegments() : _output.pop();
    rethrowCarried();
    return piece;
}

void InflatePipeline::cancel() {
    _failed = true;
    _output.close();
    _toInflate.close();
    _rawChunks.close();
    if (_segments) _segments->close();
    if (_inOrder) _inOrder->close();
}

bool InflatePipeline::sound() {
    join();
    rethrowCarried();
    return !_failed && _complete && _checked;
}

void InflatePipeline::fail(std::exception_ptr failure) noexcept {
    _failed = true;
    try {
        std::rethrow_exception(failure);
    } catch (const util::IoError&) {
        // The plain reading meets it too, and reports it.
        return;
    } catch (...) {
    }
    // Kept before anything stops, so that whoever sees the output end sees the failure too.
    _carried.keep(std::move(failure));
    cancel();
}

void InflatePipeline::rethrowCarried() {
    if (!_carried.any()) return;
    cancel();
    join();
    _carried.rethrow();
}

void InflatePipeline::readAndInflate() {
    try {
        if (_raw->deflated()) inflateAll();
        else copyStored();
    } catch (...) {
        fail(std::current_exception());
    }
    // Once the inflater stops, reading on is of no use.
    _toInflate.close();
    _output.close();
}

void InflatePipeline::copyStored() {
    for (;;) {
        Piece piece = _outputBuffers->get();
        while (piece->size < OUTPUT_CHUNK) {
            const std::size_t n = _raw->read(piece->bytes.get() + piece->size,
                                             std::min(_readBytes, OUTPUT_CHUNK - piece->size));
            if (n == 0) break;
            piece->size += n;
        }
        const bool last = piece->size < OUTPUT_CHUNK;
        if (piece->size > 0 && !_output.push(std::move(piece))) return;
        if (last) {
            _complete = true;
            return;
        }
    }
}

void InflatePipeline::readStored() {
    // The stored bytes go to both the inflater and the check, each on a thread of its own.
    try {
        for (;;) {
            RawChunk bytes = _rawBuffers->get();
            bytes->size = _raw->read(bytes->bytes.get(), _readBytes);
            if (bytes->size == 0) break;
            // The check sees every byte read; the inflater may be done before the last.
            if (!_rawChunks.push(bytes)) break;
            if (!_segments && !_toInflate.push(std::move(bytes))) break;
        }
    } catch (...) {
        fail(std::current_exception());
    }
    _toInflate.close();
    _rawChunks.close();
}

void InflatePipeline::inflateAll() {
    auto state = std::make_unique<inflate_state>();
    isal_inflate_init(state.get());
    state->crc_flag = ISAL_DEFLATE;
    RawChunk input;
    Piece piece = _outputBuffers->get();
    state->next_out = reinterpret_cast<std::uint8_t*>(piece->bytes.get());
    state->avail_out = static_cast<std::uint32_t>(OUTPUT_CHUNK);
    for (;;) {
        if (state->avail_in == 0) {
            std::optional<RawChunk> next = _toInflate.pop();
            // The stored bytes end before the stream does, or reading them failed.
            if (!next) return;
            input = std::move(*next);
            state->next_in = reinterpret_cast<std::uint8_t*>(input->bytes.get());
            state->avail_in = static_cast<std::uint32_t>(input->size);
        }
        if (isal_inflate(state.get()) != ISAL_DECOMP_OK) {
            _failed = true;
            return;
        }
        const bool finished = state->block_state == ISAL_BLOCK_FINISH;
        if (state->avail_out == 0 || finished) {
            piece->size = OUTPUT_CHUNK - state->avail_out;
            if (piece->size > 0 && !_output.push(std::move(piece))) return;
            if (finished) {
                _complete = true;
                return;
            }
            piece = _outputBuffers->get();
            state->next_out = reinterpret_cast<std::uint8_t*>(piece->bytes.get());
            state->avail_out = static_cast<std::uint32_t>(OUTPUT_CHUNK);
        }
    }
}

void InflatePipeline::check() {
    try {
        DeflateCheck deflate;
        bool accepted = true;
        while (auto chunk = _rawChunks.pop()) {
            if (accepted &&
                !deflate.feed(reinterpret_cast<const std::uint8_t*>((*chunk)->bytes.get()), (*chunk)->size)) {
                accepted = false;
                // The data is of no use now; the plain reading tells why.
                cancel();
            }
        }
        _checked = accepted && deflate.finish();
    } catch (...) {
        fail(std::current_exception());
    }
}

void InflatePipeline::checkAndSplit() {
    try {
        DeflateCheck deflate;
        deflate.keepBlockStarts();
        // The stored bytes from the current segment's first on, with where each chunk begins.
        std::deque<std::pair<std::uint64_t, RawChunk>> held;
        std::uint64_t read = 0;
        std::optional<std::uint64_t> segmentStart;
        WindowFuture before;
        std::size_t number = 0;

        // Hands the blocks from the segment's start to endBit to a worker.
        auto handOver = [&](std::uint64_t endBit, bool final) {
            auto segment = std::make_shared<Segment>();
            SegmentInflate::Segment& blocks = segment->blocks;
            const std::uint64_t from = *segmentStart / 8;
            const std::uint64_t to = (endBit + 7) / 8;
            blocks.bytes.resize(static_cast<std::size_t>(to - from));
            for (const auto& [at, chunk] : held) {
                const std::uint64_t end = at + chunk->size;
                if (end <= from || at >= to) continue;
                const std::uint64_t begin = std::max(at, from);
                std::memcpy(blocks.bytes.data() + (begin - from), chunk->bytes.get() + (begin - at),
                            static_cast<std::size_t>(std::min(end, to) - begin));
            }
            blocks.firstBit = static_cast<unsigned>(*segmentStart % 8);
            blocks.endBit = endBit - from * 8;
            blocks.final = final;
            segment->before = before;
            segment->number = number++;
            before = segment->after.get_future().share();
            // The next segment begins in the byte where this one ends.
            while (!held.empty() && held.front().first + held.front().second->size <= endBit / 8)
                held.pop_front();
            segmentStart = endBit;
            // The inflating thread has every segment, so that each is inflated by someone
            // whatever else happens, and whoever waits for one is not left waiting.
            if (!_inOrder->push(segment) || !_segments->push(segment)) return false;
            if (segment->number > _inOrderAt + LAG)
                _inflating->run([this, segment] {
                    if (!segment->taken.exchange(true)) inflateSegment(*segment, false);
                });
            return true;
        };
        auto split = [&](const std::vector<DeflateCheck::BlockStart>& starts) {
            for (const DeflateCheck::BlockStart& start : starts) {
                if (!segmentStart) segmentStart = start.bit;
                else if (start.bit - *segmentStart >= 8 * _segmentBytes && !handOver(start.bit, false))
                    return false;
            }
            return true;
        };

        bool accepted = true;
        while (auto chunk = _rawChunks.pop()) {
            if (!accepted) continue;
            held.emplace_back(read, *chunk);
            read += (*chunk)->size;
            if (!deflate.feed(reinterpret_cast<const std::uint8_t*>((*chunk)->bytes.get()), (*chunk)->size) ||
                !split(deflate.takeBlockStarts())) {
                accepted = false;
                // The data is of no use now; the plain reading tells why.
                cancel();
            }
        }
        _checked = accepted && deflate.finish();
        if (_checked &&
            !(split(deflate.takeBlockStarts()) && segmentStart && handOver(deflate.endBit(), true)))
            _checked = false;
    } catch (...) {
        fail(std::current_exception());
    }
    _segments->close();
    _inOrder->close();
}

void InflatePipeline::inflateInOrder() {
    // After a close, what is left still comes, so that no segment is left without an end.
    try {
        while (auto segment = _inOrder->pop()) {
            _inOrderAt = (*segment)->number;
            if (!(*segment)->taken.exchange(true)) inflateSegment(**segment, true);
        }
    } catch (...) {
        fail(std::current_exception());
    }
}

void InflatePipeline::inflateSegment(Segment& segment, bool inOrder) {
    const SegmentInflate::Segment& blocks = segment.blocks;
    std::shared_ptr<const Window> before;
    std::shared_ptr<Window> after;
    std::optional<std::vector<Piece>> output;
    try {
        const std::size_t limit = std::max(blocks.bytes.size() * SEGMENT_RATIO_LIMIT, OUTPUT_CHUNK);
        bool ok = !_failed;
        bool marked = false;
        // At the stream's start nothing comes before.
        if (ok && segment.number > 0) {
            // When the segment before is done already, one pass with its window will do.
            if (inOrder || segment.before.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
                before = segment.before.get();
                ok = before != nullptr;
            } else {
                marked = true;
            }
        }
        SegmentInflate::Pieces low;
        SegmentInflate::Pieces high;
        if (ok && !marked) ok = SegmentInflate::inflate(blocks, before.get(), *_outputBuffers, limit, low);
        if (ok && marked) {
            ok =
                SegmentInflate::inflate(blocks, &SegmentInflate::marksLow(), *_outputBuffers, limit, low) &&
                SegmentInflate::inflate(blocks, &SegmentInflate::marksHigh(), *_outputBuffers, limit, high) &&
                SegmentInflate::sizeOf(low) == SegmentInflate::sizeOf(high);
            if (ok) {
                before = segment.before.get();
                ok = before != nullptr;
            }
        }
        const std::size_t size = SegmentInflate::sizeOf(low);
        // The end first: the segments after this one wait for its window.
        const std::size_t tail = size - std::min(size, SegmentInflate::WINDOW);
        if (ok && marked) SegmentInflate::resolve(low, high, tail, size, *before);
        if (ok) {
            after = before ? std::make_shared<Window>(*before) : std::make_shared<Window>();
            SegmentInflate::slide(*after, low);
            segment.after.set_value(after);
        }
        if (ok && marked) SegmentInflate::resolve(low, high, 0, tail, *before);
        if (ok) output = std::move(low);
    } catch (...) {
        output.reset();
        fail(std::current_exception());
    }
    // Whoever waits for the segment is not left waiting, whatever happened.
    try {
        if (!after) {
            _failed = true;
            segment.after.set_value(nullptr);
        }
        segment.output.set_value(std::move(output));
    } catch (...) {
        fail(std::current_exception());
    }
}

std::optional<InflatePipeline::Piece> InflatePipeline::nextOfSegments() {
    while (_delivering.empty()) {
        std::optional<std::shared_ptr<Segment>> segment = _segments->pop();
        if (!segment) return std::nullopt;
        std::optional<std::vector<Piece>> pieces = (*segment)->outputReady.get();
        if (!pieces) {
            cancel();
            return std::nullopt;
        }
        if ((*segment)->blocks.final) _complete = true;
        for (Piece& piece : *pieces) _delivering.push_back(std::move(piece));
    }
    Piece piece = std::move(_delivering.front());
    _delivering.pop_front();
    return piece;
}

}  // namespace inflating
