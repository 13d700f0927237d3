#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// Hand-made raw deflate streams: one final block with a dynamic code, literals only. The code
// lengths are given as they are, so that a test can make codes that zlib refuses and faster
// inflaters do not (incomplete ones).
struct LiteralBlock {
    // The lengths of the code-length code, by symbol (0 to 18).
    std::vector<std::uint8_t> codeLengthCode;
    // The literal/length code (257 or more entries) and the distance code (1 or more).
    std::vector<std::uint8_t> literalCode;
    std::vector<std::uint8_t> distanceCode;

    // The stream that encodes the text with these codes: every byte a literal, then the end of
    // the block. The lengths are written with the code-length symbols 0 to 16.
    std::string encode(std::string_view text) const;
};

// A block whose literal/length code gives every byte and the end of the block nine bits:
// 257 of 512 codes, incomplete. zlib refuses it ("invalid literal/lengths set"); ISA-L
// inflates it to the text.
LiteralBlock incompleteLiteralCode();
// The same with a complete literal/length code and two distance codes of two bits, of four
// ("invalid distances set").
LiteralBlock incompleteDistanceCode();
// The same with a code-length code that leaves a code unused ("invalid code lengths set").
LiteralBlock incompleteCodeLengthCode();
// A block that zlib accepts, of the same shape.
LiteralBlock completeLiteralBlock();

// What zlib's raw inflate makes of the stream, when it reads it to the end of its final block.
std::optional<std::string> zlibInflates(const std::string& stream);

// Raw deflate in steps: each step's bytes of the text with its level, strategy and flush (the
// last step takes the rest and finishes the stream), so that one stream can hold blocks of
// every kind, empty ones included.
struct DeflateStep {
    std::size_t bytes;
    int level;
    int strategy;
    int flush;
};
std::string deflatedInSteps(const std::string& text, const std::vector<DeflateStep>& steps);

}  // namespace testsupport
