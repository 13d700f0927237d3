#include "inflating/DeflateCheck.hpp"

#include <array>
#include <cstring>

namespace inflating {

namespace {

// Zero bytes after the stream: whole words are read at once, and the header of a block may
// be read past a stream that ends too early before the end is noticed.
constexpr std::size_t PADDING = 64;
// A block header (code lengths included) takes less than this; it is read only once this
// much of the stream is at hand or the stream has ended.
constexpr std::size_t HEADER_BYTES = 1024;
constexpr std::uint64_t WINDOW = 32768;

// A table entry: bits 0-3 the code's length, 4-7 its extra bits (or a subtable's index
// bits), 8-10 the kind, 16-31 the value (a length or distance base, a code-length symbol, a
// subtable's offset).
enum Kind : std::uint32_t {
    INVALID = 0,
    SYMBOL = 1,
    LENGTH = 2,
    END_OF_BLOCK = 3,
    SUBTABLE = 4,
    DISTANCE = 5
};
enum TableKind { CODES, LENS, DISTS };

constexpr std::uint32_t entry(std::uint32_t length, std::uint32_t extra, Kind kind, std::uint32_t value) {
    return length | extra << 4 | static_cast<std::uint32_t>(kind) << 8 | value << 16;
}
constexpr unsigned lengthOf(std::uint32_t e) { return e & 15; }
constexpr unsigned extraOf(std::uint32_t e) { return (e >> 4) & 15; }
constexpr std::uint32_t kindOf(std::uint32_t e) { return (e >> 8) & 7; }
constexpr std::uint32_t valueOf(std::uint32_t e) { return e >> 16; }

// A quick entry: bits 0-5 the bits to take, QUICK_LENGTH for a length that a distance
// follows, QUICK_CLOSER for an entry to decode the full way.
constexpr std::uint8_t QUICK_LENGTH = 0x40;
constexpr std::uint8_t QUICK_CLOSER = 0x80;

std::uint8_t quickOf(std::uint32_t e) {
    switch (kindOf(e)) {
        case SYMBOL:
            return static_cast<std::uint8_t>(lengthOf(e));
        case LENGTH:
            return static_cast<std::uint8_t>((lengthOf(e) + extraOf(e)) | QUICK_LENGTH);
        case DISTANCE:
            return static_cast<std::uint8_t>(lengthOf(e) + extraOf(e));
        default:
            return QUICK_CLOSER;
    }
}

constexpr std::array<std::uint16_t, 29> LENGTH_BASE = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                       15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                       67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> LENGTH_EXTRA = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> DISTANCE_BASE = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> DISTANCE_EXTRA = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr std::array<std::uint8_t, 19> CODE_LENGTH_ORDER = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                            11, 4,  12, 3, 13, 2, 14, 1, 15};

std::uint32_t symbolEntry(TableKind kind, unsigned symbol, unsigned length) {
    if (kind == CODES) return entry(length, 0, SYMBOL, symbol);
    if (kind == LENS) {
        if (symbol < 256) return entry(length, 0, SYMBOL, symbol);
        if (symbol == 256) return entry(length, 0, END_OF_BLOCK, 0);
        // 286 and 287 mean nothing: zlib refuses them when they are met.
        if (symbol < 286) return entry(length, LENGTH_EXTRA[symbol - 257], LENGTH, LENGTH_BASE[symbol - 257]);
        return entry(length, 0, INVALID, 0);
    }
    // Distance codes 30 and 31 likewise.
    if (symbol < 30) return entry(length, DISTANCE_EXTRA[symbol], DISTANCE, DISTANCE_BASE[symbol]);
    return entry(length, 0, INVALID, 0);
}

std::uint32_t reversed(std::uint32_t code, unsigned length) {
    std::uint32_t result = 0;
    for (unsigned i = 0; i < length; ++i, code >>= 1) result = result << 1 | (code & 1);
    return result;
}

}  // namespace

DeflateCheck::DeflateCheck() { _data.resize(PADDING); }

bool DeflateCheck::feed(const std::uint8_t* data, std::size_t size) {
    if (_stage == Stage::Refused) return false;
    if (_stage == Stage::Done || size == 0) return true;
    compact();
    _data.resize(_size + size + PADDING);
    std::memcpy(_data.data() + _size, data, size);
    std::memset(_data.data() + _size + size, 0, PADDING);
    _size += size;
    return run(false);
}

bool DeflateCheck::finish() {
    if (_stage == Stage::Refused) return false;
    if (_stage != Stage::Done && !run(true)) return false;
    return _stage == Stage::Done;
}

void DeflateCheck::compact() {
    // Whole bytes that were loaded but not used go back to the stream.
    _next -= _bitCount / 8;
    _bitCount %= 8;
    _bits &= (std::uint64_t{1} << _bitCount) - 1;
    if (_next > 0) {
        std::memmove(_data.data(), _data.data() + _next, _size - _next);
        _size -= _next;
        _dropped += _next;
        _next = 0;
    }
}

std::uint64_t DeflateCheck::refill() {
    if (_next + 8 <= _data.size()) {
        std::uint64_t word;
        std::memcpy(&word, _data.data() + _next, 8);
        _bits |= word << _bitCount;
        // The branch-free refill of libdeflate, in the form Fabian Giesen gives in "Reading
        // bits in far too many ways": loads whole bytes up to 56 or more bits; the bits
        // above the count are the next bytes' own, so loading them again changes nothing.
        _next += (63 - _bitCount) >> 3;
        _bitCount |= 56;
    } else {
        // Far past the end of a stream that ended too early: what is read is zero.
        _next = _data.size() + 1;
        _bitCount = 63;
    }
    return _bits;
}

std::uint32_t DeflateCheck::take(unsigned bits) {
    if (_bitCount < bits) refill();
    const auto value = static_cast<std::uint32_t>(_bits & ((std::uint64_t{1} << bits) - 1));
    _bits >>= bits;
    _bitCount -= bits;
    return value;
}

std::uint32_t DeflateCheck::lookup(const Table& table) {
    std::uint32_t e = table.entries[_bits & ((1u << table.rootBits) - 1)];
    if (kindOf(e) == SUBTABLE) {
        _bits >>= table.rootBits;
        _bitCount -= table.rootBits;
        e = table.entries[valueOf(e) + (_bits & ((1u << extraOf(e)) - 1))];
    }
    return e;
}

std::vector<DeflateCheck::BlockStart> DeflateCheck::takeBlockStarts() {
    std::vector<BlockStart> taken;
    taken.swap(_blockStarts);
    return taken;
}

bool DeflateCheck::pastEnd() const { return _next > _size + _bitCount / 8; }

// zlib's rules for a code: over-subscribed is refused, and so is an incomplete one, except
// a literal/length or distance code whose only code has length one. A code without any
// length is accepted; every lookup in its table then fails.
bool DeflateCheck::build(const std::uint8_t* lengths, unsigned count, int kind, unsigned rootBits,
                         Table& table) {
    std::array<std::uint16_t, 16> perLength{};
    for (unsigned i = 0; i < count; ++i) ++perLength[lengths[i]];
    perLength[0] = 0;
    unsigned longest = 15;
    while (longest > 0 && perLength[longest] == 0) --longest;

    table.rootBits = rootBits;
    table.entries.assign(std::size_t{1} << rootBits, entry(0, 0, INVALID, 0));
    table.quick.assign(std::size_t{1} << rootBits, QUICK_CLOSER);
    if (longest == 0) return true;

    int left = 1;
    for (unsigned length = 1; length <= 15; ++length) {
        left = left * 2 - perLength[length];
        if (left < 0) return false;
    }
    if (left > 0 && (kind == CODES || longest != 1)) return false;

    std::array<std::uint16_t, 16> offsets{};
    for (unsigned length = 1; length < 15; ++length)
        offsets[length + 1] = offsets[length] + perLength[length];
    std::array<std::uint16_t, 320> sorted{};
    for (unsigned symbol = 0; symbol < count; ++symbol)
        if (lengths[symbol] != 0) sorted[offsets[lengths[symbol]]++] = static_cast<std::uint16_t>(symbol);

    const unsigned subBits = longest > rootBits ? longest - rootBits : 0;
    std::uint32_t code = 0;
    unsigned next = 0;
    for (unsigned length = 1; length <= longest; ++length, code <<= 1) {
        for (unsigned n = 0; n < perLength[length]; ++n, ++next, ++code) {
            const std::uint32_t bits = reversed(code, length);
            const std::uint32_t e = symbolEntry(static_cast<TableKind>(kind), sorted[next], length);
            if (length <= rootBits) {
                for (std::uint32_t i = bits; i < (1u << rootBits); i += 1u << length) table.entries[i] = e;
                continue;
            }
            const std::uint32_t root = bits & ((1u << rootBits) - 1);
            if (kindOf(table.entries[root]) != SUBTABLE) {
                table.entries[root] =
                    entry(rootBits, subBits, SUBTABLE, static_cast<std::uint32_t>(table.entries.size()));
                table.entries.resize(table.entries.size() + (std::size_t{1} << subBits),
                                     entry(0, 0, INVALID, 0));
            }
            const std::uint32_t offset = valueOf(table.entries[root]);
            const unsigned rest = length - rootBits;
            const std::uint32_t sub = (e & ~std::uint32_t{15}) | rest;
            for (std::uint32_t i = bits >> rootBits; i < (1u << subBits); i += 1u << rest)
                table.entries[offset + i] = sub;
        }
    }
    table.quick.resize(std::size_t{1} << rootBits);
    for (std::size_t i = 0; i < table.quick.size(); ++i) table.quick[i] = quickOf(table.entries[i]);
    return true;
}

bool DeflateCheck::run(bool last) {
    for (;;) {
        switch (_stage) {
            case Stage::BlockStart: {
                if (!last && _size - _next < HEADER_BYTES) return true;
                // Told once the header is read: the block may begin in a byte that compact()
                // dropped already, whose bits are left only in the bit buffer.
                const std::uint64_t at = bitPosition();
                if (!blockStart(last)) {
                    _stage = Stage::Refused;
                    return false;
                }
                if (_keepBlockStarts) _blockStarts.push_back({at, _finalBlock});
                break;
            }
            case Stage::Stored: {
                // Bytes of the stored block still in the bit buffer were put back by compact().
                const std::size_t here = std::min<std::size_t>(_storedLeft, _size - _next);
                _next += here;
                _storedLeft -= static_cast<std::uint32_t>(here);
                _output += here;
                if (_storedLeft > 0) {
                    if (!last) return true;
                    _stage = Stage::Refused;
                    return false;
                }
                _stage = _finalBlock ? Stage::Done : Stage::BlockStart;
                if (_finalBlock) _endBit = bitPosition();
                break;
            }
            case Stage::Coded:
                if (!codedSymbols(last)) {
                    _stage = Stage::Refused;
                    return false;
                }
                if (_stage == Stage::Coded) return true;
                if (_stage == Stage::Done) _endBit = bitPosition();
                break;
            case Stage::Done:
                return true;
            case Stage::Refused:
                return false;
        }
    }
}

bool DeflateCheck::blockStart(bool last) {
    _finalBlock = take(1) != 0;
    const std::uint32_t type = take(2);
    if (type == 0) {
        take(_bitCount % 8);
        const std::uint32_t length = take(16);
        const std::uint32_t complement = take(16);
        if (pastEnd() || length != (~complement & 0xffff)) return false;
        _next -= _bitCount / 8;
        _bits = 0;
        _bitCount = 0;
        _storedLeft = length;
        _stage = Stage::Stored;
        return true;
    }
    if (type == 3) return false;
    if (!(type == 1 ? fixedTables() : dynamicTables())) return false;
    if (pastEnd()) return false;
    (void)last;
    _stage = Stage::Coded;
    return true;
}

bool DeflateCheck::fixedTables() {
    std::array<std::uint8_t, 320> lengths{};
    for (unsigned i = 0; i < 144; ++i) lengths[i] = 8;
    for (unsigned i = 144; i < 256; ++i) lengths[i] = 9;
    for (unsigned i = 256; i < 280; ++i) lengths[i] = 7;
    for (unsigned i = 280; i < 288; ++i) lengths[i] = 8;
    build(lengths.data(), 288, LENS, 10, _literals);
    lengths.fill(5);
    build(lengths.data(), 32, DISTS, 8, _distances);
    return true;
}

bool DeflateCheck::dynamicTables() {
    const unsigned literalCount = take(5) + 257;
    const unsigned distanceCount = take(5) + 1;
    const unsigned codeCount = take(4) + 4;
    if (literalCount > 286 || distanceCount > 30) return false;

    std::array<std::uint8_t, 19> codeLengths{};
    for (unsigned i = 0; i < codeCount; ++i)
        codeLengths[CODE_LENGTH_ORDER[i]] = static_cast<std::uint8_t>(take(3));
    Table codes;
    if (!build(codeLengths.data(), 19, CODES, 7, codes)) return false;

    std::array<std::uint8_t, 320> lengths{};
    const unsigned total = literalCount + distanceCount;
    unsigned have = 0;
    while (have < total) {
        if (_bitCount < 16) refill();
        const std::uint32_t e = lookup(codes);
        if (kindOf(e) != SYMBOL || pastEnd()) return false;
        _bits >>= lengthOf(e);
        _bitCount -= lengthOf(e);
        const std::uint32_t symbol = valueOf(e);
        if (symbol < 16) {
            lengths[have++] = static_cast<std::uint8_t>(symbol);
            continue;
        }
        std::uint8_t repeated = 0;
        unsigned times = 0;
        if (symbol == 16) {
            if (have == 0) return false;
            repeated = lengths[have - 1];
            times = 3 + take(2);
        } else if (symbol == 17) {
            times = 3 + take(3);
        } else {
            times = 11 + take(7);
        }
        if (have + times > total) return false;
        while (times-- > 0) lengths[have++] = repeated;
    }
    if (lengths[256] == 0) return false;
    return build(lengths.data(), literalCount, LENS, 10, _literals) &&
           build(lengths.data() + literalCount, distanceCount, DISTS, 8, _distances);
}

bool DeflateCheck::codedSymbols(bool last) {
    // Until the output fills the window a distance may reach before its start; then only
    // the codes matter, not their values.
    while (_output < WINDOW) {
        if (!last && _next + 8 > _size) return true;
        if (_next > _size + 8) return false;
        refill();
        const std::uint32_t e = lookup(_literals);
        _bits >>= lengthOf(e);
        _bitCount -= lengthOf(e);
        const std::uint32_t kind = kindOf(e);
        if (kind == SYMBOL) {
            ++_output;
            continue;
        }
        if (kind == END_OF_BLOCK) {
            _stage = _finalBlock ? Stage::Done : Stage::BlockStart;
            return !pastEnd();
        }
        if (kind != LENGTH) return false;
        const std::uint32_t length = valueOf(e) + take(extraOf(e));
        const std::uint32_t d = lookup(_distances);
        if (kindOf(d) != DISTANCE) return false;
        _bits >>= lengthOf(d);
        _bitCount -= lengthOf(d);
        const std::uint32_t distance = valueOf(d) + take(extraOf(d));
        if (distance > _output) return false;
        _output += length;
    }
    // The hot loop works on locals, with the quick entries; after a literal the bit buffer
    // holds enough for another, so a second one is taken before the next refill.
    const std::uint32_t* literals = _literals.entries.data();
    const std::uint32_t* distances = _distances.entries.data();
    const std::uint8_t* quickLiterals = _literals.quick.data();
    const std::uint8_t* quickDistances = _distances.quick.data();
    const std::uint32_t literalMask = (1u << _literals.rootBits) - 1;
    const std::uint32_t distanceMask = (1u << _distances.rootBits) - 1;
    const std::uint8_t* data = _data.data();
    // Past the end of a stream that has ended only padding is read, and pastEnd() tells.
    const std::size_t limit = last ? _size + 16 : _size;
    std::size_t next = _next;
    std::uint64_t bits = _bits;
    unsigned count = _bitCount;
    bool ok = true;
    auto take = [&bits, &count](unsigned used) {
        bits >>= used;
        count -= used;
    };
    for (;;) {
        if (next + 8 > limit) {
            // Out of input for now; a stream that has ended has ended too early.
            ok = !last;
            break;
        }
        // The branch-free refill, as in refill().
        std::uint64_t word;
        std::memcpy(&word, data + next, 8);
        bits |= word << count;
        next += (63 - count) >> 3;
        count |= 56;
        std::uint8_t q = quickLiterals[bits & literalMask];
        if ((q & (QUICK_CLOSER | QUICK_LENGTH)) == 0) {
            take(q);
            q = quickLiterals[bits & literalMask];
            if ((q & (QUICK_CLOSER | QUICK_LENGTH)) == 0) take(q);
            continue;
        }
        if ((q & QUICK_CLOSER) == 0) {
            take(q & 0x3f);
            const std::uint8_t d = quickDistances[bits & distanceMask];
            if ((d & QUICK_CLOSER) == 0) {
                take(d);
                continue;
            }
        } else {
            std::uint32_t e = literals[bits & literalMask];
            if (kindOf(e) == SUBTABLE) {
                take(_literals.rootBits);
                e = literals[valueOf(e) + (bits & ((1u << extraOf(e)) - 1))];
            }
            take(lengthOf(e) + extraOf(e));
            const std::uint32_t kind = kindOf(e);
            if (kind == SYMBOL) continue;
            if (kind != LENGTH) {
                if (kind == END_OF_BLOCK) _stage = _finalBlock ? Stage::Done : Stage::BlockStart;
                else ok = false;
                break;
            }
        }
        // A distance the quick way does not decode.
        std::uint32_t d = distances[bits & distanceMask];
        if (kindOf(d) == SUBTABLE) {
            take(_distances.rootBits);
            d = distances[valueOf(d) + (bits & ((1u << extraOf(d)) - 1))];
        }
        if (kindOf(d) != DISTANCE) {
            ok = false;
            break;
        }
        take(lengthOf(d) + extraOf(d));
    }
    _next = next;
    _bits = bits;
    _bitCount = count;
    return ok && !pastEnd();
}

}  // namespace inflating
