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
    : _raw(std::move(raw)), _output(OUTPUT_QUEUE), _rawChunks(RAW_QUEUE) {
    if (_raw->deflated()) {
        _checked = false;
        _checker = std::thread([this] { check(); });
    }
    _reader = std::thread([this] { readAndInflate(); });
}

InflatePipeline::~InflatePipeline() {
    cancel();
    join();
}

void InflatePipeline::join() {
    if (_reader.joinable()) _reader.join();
    if (_checker.joinable()) _checker.join();
}

std::optional<std::string> InflatePipeline::next() { return _output.pop(); }

void InflatePipeline::cancel() {
    _failed = true;
    _output.close();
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
    _rawChunks.close();
    _output.close();
}

void InflatePipeline::copyStored() {
    for (;;) {
        std::string chunk(OUTPUT_CHUNK, '\0');
        std::size_t filled = 0;
        while (filled < chunk.size()) {
            const std::size_t n = _raw->read(chunk.data() + filled, chunk.size() - filled);
            if (n == 0) break;
            filled += n;
        }
        chunk.resize(filled);
        if (filled > 0 && !_output.push(std::move(chunk))) return;
        if (filled < OUTPUT_CHUNK) {
            _complete = true;
            return;
        }
    }
}

void InflatePipeline::inflateAll() {
    auto state = std::make_unique<inflate_state>();
    isal_inflate_init(state.get());
    state->crc_flag = ISAL_DEFLATE;
    RawChunk input;
    std::string chunk(OUTPUT_CHUNK, '\0');
    state->next_out = reinterpret_cast<std::uint8_t*>(chunk.data());
    state->avail_out = static_cast<std::uint32_t>(chunk.size());
    for (;;) {
        if (state->avail_in == 0) {
            if (_raw->atEnd()) return;  // ends too early
            auto bytes = std::make_shared<std::vector<std::uint8_t>>(RAW_CHUNK);
            const std::size_t n = _raw->read(reinterpret_cast<char*>(bytes->data()), bytes->size());
            if (n == 0) return;
            bytes->resize(n);
            input = std::move(bytes);
            if (!_rawChunks.push(input)) return;
            state->next_in = const_cast<std::uint8_t*>(input->data());
            state->avail_in = static_cast<std::uint32_t>(input->size());
        }
        if (isal_inflate(state.get()) != ISAL_DECOMP_OK) {
            _failed = true;
            return;
        }
        const bool finished = state->block_state == ISAL_BLOCK_FINISH;
        if (state->avail_out == 0 || finished) {
            chunk.resize(chunk.size() - state->avail_out);
            if (!chunk.empty() && !_output.push(std::move(chunk))) return;
            if (finished) {
                _complete = true;
                return;
            }
            chunk.assign(OUTPUT_CHUNK, '\0');
            state->next_out = reinterpret_cast<std::uint8_t*>(chunk.data());
            state->avail_out = static_cast<std::uint32_t>(chunk.size());
        }
    }
}

void InflatePipeline::check() {
    DeflateCheck deflate;
    bool accepted = true;
    while (auto chunk = _rawChunks.pop()) {
        if (accepted && !deflate.feed((*chunk)->data(), (*chunk)->size())) {
            accepted = false;
            // The data is of no use now; the plain reading tells why.
            cancel();
        }
    }
    _checked = accepted && deflate.finish();
}

}  // namespace scrollwick::lib
