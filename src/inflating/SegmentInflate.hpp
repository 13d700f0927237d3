#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "util/BufferPool.hpp"

namespace inflating {

// Whole blocks of a raw deflate stream, inflated apart from the blocks before them: with the
// output before them at hand, in one pass; without it, in two passes over windows of marks,
// whose outputs differ exactly where a byte comes from the window and tell from where, so
// that the window can be filled in once it is known. Where the blocks begin and end comes
// from a walk of the whole stream (DeflateCheck), which has also checked them; ISA-L inflates.
// Inflating without the window and filling it in later is the approach of pugz and rapidgzip,
// whose inflaters mark the window's bytes in wider output symbols; two passes over byte marks
// let an inflater of bytes, ISA-L, do the same.
class SegmentInflate {
public:
    static constexpr std::size_t WINDOW = 32768;
    // The last WINDOW bytes of the output before a segment, zero before the stream's start.
    using Window = std::array<std::uint8_t, WINDOW>;

    struct Segment {
        // The stored bytes from the one that holds the first bit to the one that holds the last.
        std::vector<std::uint8_t> bytes;
        // The first bit within bytes[0], and the end: the bit after the last, from bytes[0]'s
        // first bit.
        unsigned firstBit = 0;
        std::uint64_t endBit = 0;
        // Whether the stream's final block is the last one here.
        bool final = false;
    };

    // Output in buffers of one pool, each full but the last.
    using Pieces = std::vector<util::BufferPool::Handle>;

    // Inflates the segment into out (replacing what it held), with the given window before
    // it (none at the stream's start). False when ISA-L refuses it, when it does not end where
    // its blocks end, or when its output would pass limit bytes.
    static bool inflate(const Segment& segment, const Window* before, util::BufferPool& buffers,
                        std::size_t limit, Pieces& out);
    static std::size_t sizeOf(const Pieces& output);

    // The two windows of marks.
    static const Window& marksLow();
    static const Window& marksHigh();
    // Where the output inflated with marksLow() and with marksHigh() differs, the window's
    // byte goes: into out, n bytes (out may be low).
    static void resolve(const std::uint8_t* low, const std::uint8_t* high, std::size_t n,
                        const Window& before, std::uint8_t* out);
    // The same in place in low, for its bytes from one to before the other.
    static void resolve(Pieces& low, const Pieces& high, std::size_t from, std::size_t to,
                        const Window& before);
    // The window after n bytes of output that follow window.
    static void slide(Window& window, const std::uint8_t* output, std::size_t n);
    static void slide(Window& window, const Pieces& output);
};

}  // namespace inflating
