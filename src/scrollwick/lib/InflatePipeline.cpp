#include "scrollwick/lib/InflatePipeline.hpp"

#include <isa-l/igzip_lib.h>

#include "scrollwick/lib/DeflateCheck.hpp"

namespace scrollwick::lib {

namespace {
constexpr std::size_t RAW_CHUNK = 1 << 20;
constexpr std::size_t OUTPUT_CHUNK = 1 << 20;
// Enough to keep the threads apart, little enough to stay a small part of a run's memory.
constexpr std::size_t OUTPUT_QUEUE = 8;
constexpr std::size_t RAW_QUEUE = 8;
}  // namespace

InflatePipeline::InflatePipeline(std::unique_ptr<ZipRawStream> raw)
    : _raw(std::move(raw)),
      _outputBuffers(util::BufferPool::of(OUTPUT_CHUNK)),
      _rawBuffers(util::BufferPool::of(RAW_CHUNK)),
      _output(OUTPUT_QUEUE),
      _toInflate(RAW_QUEUE),
      _rawChunks(RAW_QUEUE) {
    if (_raw->deflated()) {
        _checked = false;
        _checker = std::thread([this] { check(); });
        _storedReader = std::thread([this] { readStored(); });
    }
    _reader = std::thread([this] { readAndInflate(); });
}

InflatePipeline::~InflatePipeline() {
    cancel();
    join();
}

void InflatePipeline::join() {
    if (_storedReader.joinable()) _storedReader.join();
    if (_reader.joinable()) _reader.join();
    if (_checker.joinable()) _checker.join();
}

std::optional<InflatePipeline::Piece> InflatePipeline::next() { return _output.pop(); }

void InflatePipeline::cancel() {
    _failed = true;
    _output.close();
    _toInflate.close();
    _rawChunks.close();
}

bool InflatePipeline::sound() {
    join();
    return !_failed && _complete && _checked;
}

void InflatePipeline::readAndInflate() {
    try {
        if (_raw->deflated()) inflateAll();
        else copyStored();
    } catch (...) {
        // A read failure; the plain reading reports it.
        _failed = true;
    }
    // Once the inflater stops, reading on is of no use.
    _toInflate.close();
    if (!_raw->deflated()) _rawChunks.close();
    _output.close();
}

void InflatePipeline::copyStored() {
    for (;;) {
        Piece piece = _outputBuffers->get();
        while (piece->size < OUTPUT_CHUNK) {
            const std::size_t n = _raw->read(piece->bytes.get() + piece->size, OUTPUT_CHUNK - piece->size);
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
            bytes->size = _raw->read(bytes->bytes.get(), RAW_CHUNK);
            if (bytes->size == 0) break;
            // The check sees every byte read; the inflater may be done before the last.
            if (!_rawChunks.push(bytes) || !_toInflate.push(std::move(bytes))) break;
        }
    } catch (...) {
        // A read failure; the plain reading reports it.
        _failed = true;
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
}

}  // namespace scrollwick::lib
