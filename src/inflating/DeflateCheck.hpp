#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace inflating {

// Follows a raw deflate stream as zlib's inflate reads it, without producing its output, and
// tells whether zlib would inflate it to the end of its final block. It applies zlib's own
// rules: block types, stored lengths, the size of the code tables, over-subscribed and
// incomplete codes (an incomplete code only where zlib allows one: a single code of length
// one in a literal/length or distance code), repeats of code lengths, the end-of-block code,
// symbols without a meaning and distances before the start of the output.
//
// A faster inflater that does not check all of that (ISA-L accepts incomplete codes) is as
// strict as zlib once this check passes too. The check may be fed any stream; it never reads
// past what it is given.
class DeflateCheck {
public:
    DeflateCheck();
    DeflateCheck(const DeflateCheck&) = delete;
    DeflateCheck& operator=(const DeflateCheck&) = delete;

    // Reads the next bytes of the stream. Returns false once zlib would refuse the stream
    // (what comes after that is not read).
    bool feed(const std::uint8_t* data, std::size_t size);
    // Tells that no more bytes follow; true when the final block ended within the stream.
    // Bytes after the final block are ignored, as zlib ignores them.
    bool finish();

    // Where each block of the stream begins, counted in bits from the start of the stream,
    // told as soon as its header has been read; blocks can then be inflated apart.
    struct BlockStart {
        std::uint64_t bit;
        bool final;
    };
    // Block starts read since the last call; only kept once asked for.
    std::vector<BlockStart> takeBlockStarts();
    void keepBlockStarts() { _keepBlockStarts = true; }
    // Where the final block ends, in bits, once finish() or feed() has seen it end.
    std::uint64_t endBit() const { return _endBit; }

private:
    enum class Stage { BlockStart, Stored, Coded, Done, Refused };
    struct Table {
        std::vector<std::uint32_t> entries;
        // For the root entries, what a walk that needs no values takes from them: the bits
        // of the code with its extra bits, whether a distance follows, or that the entry needs
        // a closer look (a subtable, the end of the block, a code without a meaning).
        std::vector<std::uint8_t> quick;
        unsigned rootBits = 0;
    };

    bool run(bool last);
    bool blockStart(bool last);
    bool dynamicTables();
    bool fixedTables();
    bool codedSymbols(bool last);
    void compact();

    static bool build(const std::uint8_t* lengths, unsigned count, int kind, unsigned rootBits, Table& table);

    std::uint64_t refill();
    std::uint32_t take(unsigned bits);
    std::uint32_t lookup(const Table& table);
    bool pastEnd() const;
    std::uint64_t bitPosition() const { return (_dropped + _next) * 8 - _bitCount; }

    // The unread stream, with zero padding after it so that whole words can be read.
    std::vector<std::uint8_t> _data;
    std::size_t _size = 0;
    std::size_t _next = 0;
    std::uint64_t _bits = 0;
    unsigned _bitCount = 0;
    // Bytes of the stream that compact() dropped from the front of _data.
    std::uint64_t _dropped = 0;
    bool _keepBlockStarts = false;
    std::vector<BlockStart> _blockStarts;
    std::uint64_t _endBit = 0;

    Stage _stage = Stage::BlockStart;
    bool _finalBlock = false;
    std::uint32_t _storedLeft = 0;
    // Output so far, up to the window size; beyond it no distance can reach too far.
    std::uint64_t _output = 0;
    Table _literals;
    Table _distances;
};

}  // namespace inflating
