/*
 * Writes raw deflate streams bit by bit from given code lengths, and runs zlib in both directions
 * for comparison. The block builders fill in the lengths, encode() turns them into codes with
 * canonical(), and BitWriter packs header, lengths and text into bytes. Whether a code is complete
 * is not checked on the way, since the incomplete ones are wanted. The two zlib functions at the
 * end work on raw streams too, without header or checksum.
 */
#include "support/DeflateBits.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <stdexcept>

namespace testsupport {

namespace {

// Fills each byte from its lowest bit upwards. Between calls _count is below 8 and tells how many
// bits of _current are taken.
class BitWriter {
public:
    // Extra bits and header fields go least significant bit first.
    void bits(std::uint32_t value, unsigned count) {
        for (unsigned i = 0; i < count; ++i) bit((value >> i) & 1);
    }
    // Huffman codes go most significant bit first.
    void code(std::uint32_t value, unsigned length) {
        // Counting down inside the condition lets the unsigned index end after 0; the code 110 of
        // length 3 is written as 1, 1, 0.
        for (unsigned i = length; i-- > 0;) bit((value >> i) & 1);
    }
    // Pads the last byte with zero bits in a copy, so the writer itself stays as it was.
    std::string bytes() const {
        std::string out = _bytes;
        if (_count > 0) out.push_back(static_cast<char>(_current));
        return out;
    }

private:
    void bit(std::uint32_t b) {
        _current |= static_cast<std::uint8_t>(b << _count);
        if (++_count == 8) {
            _bytes.push_back(static_cast<char>(_current));
            _current = 0;
            _count = 0;
        }
    }

    std::string _bytes;
    std::uint8_t _current = 0;
    unsigned _count = 0;
};

// The canonical codes of the lengths (0: no code).
std::vector<std::uint32_t> canonical(const std::vector<std::uint8_t>& lengths) {
    // One slot for each length from 0 to 15; a greater length would fall outside the array.
    std::array<std::uint32_t, 16> count{};
    for (std::uint8_t length : lengths) ++count[length];
    // Symbols without a code must not move the first code of length 1 away from 0.
    count[0] = 0;
    std::array<std::uint32_t, 16> next{};
    std::uint32_t code = 0;
    for (unsigned length = 1; length < 16; ++length) {
        // For the lengths 2, 1, 3, 3 the first codes are 0 for length 1, (0 + 1) * 2 = 2 for
        // length 2 and (2 + 1) * 2 = 6 for length 3. The symbols then get 10, 0, 110 and 111 in
        // binary.
        code = (code + count[length - 1]) << 1;
        next[length] = code;
    }
    std::vector<std::uint32_t> codes(lengths.size());
    for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol)
        if (lengths[symbol] != 0) codes[symbol] = next[lengths[symbol]]++;
    return codes;
}

// The order in which a deflate header lists the lengths of the code-length code.
constexpr std::array<unsigned, 19> ORDER = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

}  // namespace

std::string LiteralBlock::encode(std::string_view text) const {
    BitWriter out;
    out.bits(1, 1);  // final
    out.bits(2, 2);  // dynamic code
    // Needs at least 257 entries, as the field holds the number beyond that: 257 entries are
    // written as 0.
    out.bits(static_cast<std::uint32_t>(literalCode.size() - 257), 5);
    out.bits(static_cast<std::uint32_t>(distanceCode.size() - 1), 5);
    // All 19 lengths are sent, trailing zeros included.
    out.bits(19 - 4, 4);
    for (unsigned symbol : ORDER) out.bits(codeLengthCode.at(symbol), 3);

    const std::vector<std::uint32_t> lengthCodes = canonical(codeLengthCode);
    auto lengthSymbol = [&](unsigned symbol) {
        // A symbol of length 0 would add no bits and shift the meaning of all that follows, so it
        // is refused.
        if (codeLengthCode.at(symbol) == 0) throw std::logic_error("no code for a code-length symbol");
        out.code(lengthCodes[symbol], codeLengthCode[symbol]);
    };
    // Both tables form one sequence, so a run of equal lengths may cross from the first into the
    // second.
    std::vector<std::uint8_t> all = literalCode;
    all.insert(all.end(), distanceCode.begin(), distanceCode.end());
    for (std::size_t i = 0; i < all.size();) {
        // The first of a run is written out, because symbol 16 repeats the length before it. For
        // 257 nines that is one 9, then 42 repeats of six and one of four.
        lengthSymbol(all[i]);
        std::size_t run = 1;
        while (i + run < all.size() && all[i + run] == all[i]) ++run;
        std::size_t repeats = run - 1;
        i += 1;
        // Repeats of the previous length, three to six at a time.
        while (repeats >= 3 && codeLengthCode.at(16) != 0) {
            const std::size_t now = std::min<std::size_t>(repeats, 6);
            lengthSymbol(16);
            out.bits(static_cast<std::uint32_t>(now - 3), 2);
            repeats -= now;
            i += now;
        }
        // Writes the one or two left over, or the whole rest of the run when symbol 16 has no
        // code.
        for (; repeats > 0; --repeats, ++i) lengthSymbol(all[i]);
    }

    const std::vector<std::uint32_t> literals = canonical(literalCode);
    // Unsigned, so that bytes from 128 up index the table correctly.
    for (unsigned char c : text) {
        if (literalCode.at(c) == 0) throw std::logic_error("no code for a byte of the text");
        out.code(literals[c], literalCode[c]);
    }
    out.code(literals.at(256), literalCode.at(256));
    return out.bytes();
}

LiteralBlock incompleteLiteralCode() {
    LiteralBlock block;
    block.codeLengthCode.assign(19, 0);
    // 1/2 + 1/4 + 1/4 is a complete code-length code, which leaves the literal code as the only
    // incomplete one.
    block.codeLengthCode[9] = 1;
    block.codeLengthCode[16] = 2;
    block.codeLengthCode[0] = 2;
    block.literalCode.assign(257, 9);
    block.distanceCode.assign(1, 0);
    return block;
}

LiteralBlock completeLiteralBlock() {
    // 256 bytes of eight bits and the end of the block: 1 + 1/2 of 512, complete once two
    // literals take nine bits each and the end of the block one of eight.
    LiteralBlock block;
    block.codeLengthCode.assign(19, 0);
    block.codeLengthCode[8] = 2;
    block.codeLengthCode[9] = 2;
    block.codeLengthCode[16] = 2;
    block.codeLengthCode[0] = 2;
    // With the two changes below, 255 codes of eight bits and two of nine make 255/256 + 2/512 =
    // 1.
    block.literalCode.assign(257, 8);
    block.literalCode[254] = 9;
    block.literalCode[255] = 9;
    block.distanceCode.assign(1, 0);
    return block;
}

LiteralBlock incompleteDistanceCode() {
    LiteralBlock block = completeLiteralBlock();
    // The distance lengths are 2, so symbol 2 needs a code. Symbol 0 gives up half its share for
    // it: 3/4 + 1/8 + 1/8 = 1.
    block.codeLengthCode[2] = 3;
    block.codeLengthCode[0] = 3;
    block.distanceCode.assign(2, 2);
    return block;
}

// Uses 3/4 + 1/8 = 7/8 of the code space. Symbol 0 keeps a code, as encode() needs it for the
// distance length.
LiteralBlock incompleteCodeLengthCode() {
    LiteralBlock block = completeLiteralBlock();
    // Four codes of two bits would be complete; one of them has three bits.
    block.codeLengthCode[0] = 3;
    return block;
}

std::optional<std::string> zlibInflates(const std::string& stream) {
    z_stream z{};
    inflateInit2(&z, -MAX_WBITS);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    z.avail_in = static_cast<uInt>(stream.size());
    std::string out;
    std::vector<char> buffer(1 << 16);
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer.data());
        z.avail_out = static_cast<uInt>(buffer.size());
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buffer.data(), buffer.size() - z.avail_out);
        // Input used up with room left in the buffer means the stream was cut short. A full buffer
        // may hide more output, so it gets another round.
        if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) break;
    }
    inflateEnd(&z);
    if (rc != Z_STREAM_END) return std::nullopt;
    return out;
}

std::string deflatedInSteps(const std::string& text, const std::vector<DeflateStep>& steps) {
    z_stream z{};
    deflateInit2(&z, steps.front().level, Z_DEFLATED, -MAX_WBITS, 8, steps.front().strategy);
    // deflateBound() reckons with a single finishing call; the extra room is for what flushes and
    // changed parameters add.
    std::string out(deflateBound(&z, text.size()) + 64 * steps.size() + 1024, '\0');
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    std::size_t at = 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const DeflateStep& step = steps[i];
        // The first step's level and strategy were already set by deflateInit2(), so steps must
        // not be empty.
        if (i > 0) deflateParams(&z, step.level, step.strategy);
        // For 10 bytes and steps of 4, 20 and 5, the steps take 4, 6 and 0.
        const std::size_t n =
            i + 1 == steps.size() ? text.size() - at : std::min(step.bytes, text.size() - at);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data() + at));
        z.avail_in = static_cast<uInt>(n);
        at += n;
        deflate(&z, i + 1 == steps.size() ? Z_FINISH : step.flush);
    }
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

}  // namespace testsupport
