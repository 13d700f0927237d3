#include "inflating/SegmentInflate.hpp"

#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace inflating {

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

bool SegmentInflate::inflate(const Segment& segment, const Window* before, util::BufferPool& buffers,
                             std::size_t limit, Pieces& out) {
    out.clear();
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
        // The block starts inside a byte, and ISA-L's interface starts only at a byte. Its
        // inflate reads first the bits it keeps in its state, read_in (the next bit lowest)
        // and read_in_length, which its interface does not set: they are set here to the
        // byte's bits from the block on. The configuration refuses ISA-L versions that this
        // has not been tried with.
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

    const std::size_t capacity = buffers.capacity();
    std::size_t produced = 0;
    for (;;) {
        if (state->avail_in == 0 && !endGiven) {
            state->next_in = end.data();
            state->avail_in = static_cast<std::uint32_t>(end.size());
            endGiven = true;
        }
        if (out.empty() || out.back()->size == capacity) {
            if (produced >= limit) return false;
            out.push_back(buffers.get());
        }
        util::BufferPool::Buffer& piece = *out.back();
        state->next_out = reinterpret_cast<std::uint8_t*>(piece.bytes.get()) + piece.size;
        state->avail_out = static_cast<std::uint32_t>(capacity - piece.size);
        const std::uint32_t room = state->avail_out;
        if (isal_inflate(state.get()) != ISAL_DECOMP_OK) return false;
        piece.size += room - state->avail_out;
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
    if (!out.empty() && out.back()->size == 0) out.pop_back();
    return true;
}

void SegmentInflate::resolve(const std::uint8_t* low, const std::uint8_t* high, std::size_t n,
                             const Window& before, std::uint8_t* out) {
    // One lookup per byte, without a branch: indexed by the two passes' difference and the
    // low pass's byte, the table gives the byte itself where they agree (no difference) and
    // the window's byte where they differ (a difference with its top bit set).
    thread_local std::array<std::uint8_t, 2 * WINDOW> table = [] {
        std::array<std::uint8_t, 2 * WINDOW> identity{};
        for (unsigned i = 0; i < 256; ++i) identity[i] = static_cast<std::uint8_t>(i);
        return identity;
    }();
    std::memcpy(table.data() + WINDOW, before.data(), WINDOW);
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned a = low[i];
        out[i] = table[(a ^ high[i]) << 8 | a];
    }
}

void SegmentInflate::resolve(Pieces& low, const Pieces& high, std::size_t from, std::size_t to,
                             const Window& before) {
    for (std::size_t i = 0, at = 0; i < low.size() && at < to; at += low[i]->size, ++i) {
        const std::size_t begin = std::max(from, at);
        const std::size_t end = std::min(to, at + low[i]->size);
        if (begin >= end) continue;
        auto* bytes = reinterpret_cast<std::uint8_t*>(low[i]->bytes.get()) + (begin - at);
        resolve(bytes, reinterpret_cast<const std::uint8_t*>(high[i]->bytes.get()) + (begin - at),
                end - begin, before, bytes);
    }
}

void SegmentInflate::slide(Window& window, const Pieces& output) {
    // Only the pieces that hold the last window's worth of bytes matter.
    std::size_t first = output.size();
    for (std::size_t kept = 0; first > 0 && kept < WINDOW;) kept += output[--first]->size;
    for (std::size_t i = first; i < output.size(); ++i)
        slide(window, reinterpret_cast<const std::uint8_t*>(output[i]->bytes.get()), output[i]->size);
}

std::size_t SegmentInflate::sizeOf(const Pieces& output) {
    std::size_t size = 0;
    for (const auto& piece : output) size += piece->size;
    return size;
}

void SegmentInflate::slide(Window& window, const std::uint8_t* output, std::size_t n) {
    if (n >= WINDOW) {
        std::memcpy(window.data(), output + n - WINDOW, WINDOW);
        return;
    }
    std::memmove(window.data(), window.data() + n, WINDOW - n);
    std::memcpy(window.data() + WINDOW - n, output, n);
}

}  // namespace inflating
