#include "scrollwick/lib/SegmentInflate.hpp"

#include <isa-l/igzip_lib.h>

#include <cstring>
#include <memory>

namespace scrollwick::lib {

namespace {

// A byte from window position w is w's low byte in one pass and, in the other, that byte
// with the high bits of w and a set top bit mixed in: never equal, and the pair tells w.
SegmentInflate::Window makeMarks(bool high) {
    SegmentInflate::Window marks{};
    for (std::size_t w = 0; w < SegmentInflate::WINDOW; ++w) {
        const auto low = static_cast<std::uint8_t>(w & 0xff);
        marks[w] = high ? static_cast<std::uint8_t>(low ^ (0x80 | (w >> 8))) : low;
    }
    return marks;
}

}  // namespace

const SegmentInflate::Window& SegmentInflate::marksLow() {
    static const Window marks = makeMarks(false);
    return marks;
}

const SegmentInflate::Window& SegmentInflate::marksHigh() {
    static const Window marks = makeMarks(true);
    return marks;
}

bool SegmentInflate::inflate(const Segment& segment, const Window* before, std::vector<std::uint8_t>& out,
                             std::size_t limit) {
    if (segment.bytes.empty() || segment.firstBit > 7) return false;
    auto state = std::make_unique<inflate_state>();
    isal_inflate_init(state.get());
    state->crc_flag = ISAL_DEFLATE;
    if (before != nullptr &&
        isal_inflate_set_dict(state.get(), const_cast<std::uint8_t*>(before->data()), WINDOW) != COMP_OK)
        return false;
    // A segment that the stream goes on after ends in the byte where the next block begins;
    // its bits from there are cleared and a zero byte follows, so that what ISA-L reads
    // after the last block is the header of a stored block whose length never comes.
    const std::size_t size = segment.bytes.size();
    std::array<std::uint8_t, 2> end{};
    if (!segment.final) {
        if (segment.endBit <= 8 * (size - 1) || segment.endBit > 8 * size) return false;
        const auto lastBits = static_cast<unsigned>(segment.endBit - 8 * (size - 1));
        end[0] = static_cast<std::uint8_t>(segment.bytes[size - 1] & ((1u << lastBits) - 1));
    }
    const std::uint8_t* input = segment.bytes.data();
    std::size_t inputSize = segment.final ? size : size - 1;
    if (segment.firstBit != 0) {
        // ISA-L keeps unread bits of a byte in its bit buffer; the block starts inside one.
        if (inputSize == 0) {
            input = end.data();
            inputSize = end.size();
        }
        state->read_in = input[0] >> segment.firstBit;
        state->read_in_length = static_cast<std::int32_t>(8 - segment.firstBit);
        ++input;
        --inputSize;
    }
    state->next_in = const_cast<std::uint8_t*>(input);
    state->avail_in = static_cast<std::uint32_t>(inputSize);
    bool endGiven = segment.final || input == end.data() + 1;

    if (out.capacity() == 0) out.reserve(std::size_t{1} << 20);
    out.resize(out.capacity());
    std::size_t produced = 0;
    for (;;) {
        if (state->avail_in == 0 && !endGiven) {
            state->next_in = end.data();
            state->avail_in = static_cast<std::uint32_t>(end.size());
            endGiven = true;
        }
        if (produced == out.size()) {
            if (out.size() >= limit) return false;
            out.resize(std::min(limit, 2 * out.size()));
        }
        state->next_out = out.data() + produced;
        state->avail_out = static_cast<std::uint32_t>(std::min<std::size_t>(out.size() - produced, 1u << 30));
        const std::uint32_t room = state->avail_out;
        if (isal_inflate(state.get()) != ISAL_DECOMP_OK) return false;
        produced += room - state->avail_out;
        if (state->block_state == ISAL_BLOCK_FINISH) {
            if (!segment.final) return false;
            break;
        }
        // Out of input with room to spare: every block given was inflated.
        if (state->avail_in == 0 && state->avail_out > 0 && endGiven) {
            // A final segment ends in its final block; any other, in the stored header after
            // its last block, which needs more than was given.
            if (segment.final ||
                (state->block_state != ISAL_BLOCK_NEW_HDR && state->block_state != ISAL_BLOCK_HDR))
                return false;
            break;
        }
    }
    out.resize(produced);
    return true;
}

void SegmentInflate::resolve(const std::uint8_t* low, const std::uint8_t* high, std::size_t n,
                             const Window& before, std::uint8_t* out) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t a = low[i];
        const std::uint8_t b = high[i];
        out[i] = a == b ? a : before[static_cast<std::size_t>((a ^ b) & 0x7f) << 8 | a];
    }
}

void SegmentInflate::slide(Window& window, const std::uint8_t* output, std::size_t n) {
    if (n >= WINDOW) {
        std::memcpy(window.data(), output + n - WINDOW, WINDOW);
        return;
    }
    std::memmove(window.data(), window.data() + n, WINDOW - n);
    std::memcpy(window.data() + WINDOW - n, output, n);
}

}  // namespace scrollwick::lib
