/*
 * Runs DeflateCheck over a table of good and damaged raw deflate streams and holds its verdict
 * against zlib's. checkWalk() drives one check through a stream in pieces and gathers the verdict,
 * the block starts and the end bit, so that walks with different piece sizes can be compared. Both
 * parameterised tests go through every entry of streams(). The last test brings in ISA-L as well,
 * to show a stream that it inflates while zlib and the check refuse it.
 */
#include "inflating/DeflateCheck.hpp"

#include <gtest/gtest.h>
#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "support/DeflateBits.hpp"

namespace {

using inflating::DeflateCheck;

// Whether zlib's raw inflate reads the stream to the end of its final block.
bool zlibAccepts(const std::string& stream) { return testsupport::zlibInflates(stream).has_value(); }

// What ISA-L makes of the stream: its output, when it reaches the end of the final block.
std::optional<std::string> isalInflates(const std::string& stream) {
    inflate_state state;
    // The initialiser resets fields such as crc_flag, so they are set after it. ISAL_DEFLATE means
    // raw deflate, with no gzip or zlib header.
    isal_inflate_init(&state);
    state.crc_flag = ISAL_DEFLATE;
    state.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(stream.data()));
    state.avail_in = static_cast<std::uint32_t>(stream.size());
    // The room for output is fixed at 1 MiB: a stream that inflates to more does not reach its end
    // here and counts as not inflated.
    std::string out(1 << 20, '\0');
    state.next_out = reinterpret_cast<std::uint8_t*>(out.data());
    state.avail_out = static_cast<std::uint32_t>(out.size());
    // ISAL_DECOMP_OK also comes back when the input runs out midway, so the state must show that
    // the final block was finished.
    if (isal_inflate(&state) != ISAL_DECOMP_OK || state.block_state != ISAL_BLOCK_FINISH) return std::nullopt;
    out.resize(state.total_out);
    return out;
}

// What the check makes of the stream in pieces of one size: whether it passes, and where its
// blocks begin, kept as the segments are.
struct Walk {
    bool accepted = false;
    std::vector<DeflateCheck::BlockStart> starts;
    std::uint64_t endBit = 0;
};

// The piece size must not be 0, or the loop would not advance. An empty stream feeds nothing and
// leaves the verdict to finish(); a refused piece ends the walk with accepted false and endBit 0.
Walk checkWalk(const std::string& stream, std::size_t piece) {
    DeflateCheck check;
    check.keepBlockStarts();
    Walk walk;
    auto keep = [&walk, &check] {
        for (const DeflateCheck::BlockStart& start : check.takeBlockStarts()) walk.starts.push_back(start);
    };
    for (std::size_t at = 0; at < stream.size(); at += piece) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(stream.data() + at);
        const bool fed = check.feed(bytes, std::min(piece, stream.size() - at));
        keep();
        if (!fed) return walk;
    }
    walk.accepted = check.finish();
    // One more take after finish(), so that starts it may add are in the walk too.
    keep();
    walk.endBit = check.endBit();
    return walk;
}

bool checkAccepts(const std::string& stream, std::size_t piece) { return checkWalk(stream, piece).accepted; }

// In one step, or with a full flush after every flushEvery bytes.
std::string deflated(const std::string& text, int level, int strategy = Z_DEFAULT_STRATEGY,
                     std::size_t flushEvery = 0) {
    // Rounds up, so that a shorter last step counts: 2500 bytes with a flush after every 1000 make
    // 3 steps. Testing for 0 first avoids a division by zero, and an empty text still gets one
    // step.
    const std::size_t steps =
        flushEvery == 0 || text.empty() ? 1 : (text.size() + flushEvery - 1) / flushEvery;
    return testsupport::deflatedInSteps(
        text, std::vector<testsupport::DeflateStep>(steps, {flushEvery, level, strategy, Z_FULL_FLUSH}));
}

std::string sampleText() {
    std::string text;
    // The factor and 10007 share no divisor, so the 3000 titles all differ (0, 7919, 5831 and so
    // on), while the words around them repeat and the runs of "x" are 0 to 36 long.
    for (int i = 0; i < 3000; ++i)
        text += "{\"title\":\"conversation " + std::to_string(i * 7919 % 10007) +
                "\",\"text\":\"caf\xc3\xa9 " + std::string(static_cast<std::size_t>(i % 37), 'x') + "\"},";
    return text;
}

// Reads hex numbers separated by blanks as bytes: "4 0 fe" gives 0x04, 0x00 and 0xFE. The loop has
// no end condition because the terminating zero must first close the last number, as a blank does.
std::string hex(const char* text) {
    std::string bytes;
    unsigned value = 0;
    int digits = 0;
    for (const char* p = text;; ++p) {
        if (*p != '\0' && *p != ' ') {
            // Setting bit 0x20 lower-cases a letter: "F" becomes "f" and counts 5 + 10 = 15.
            value = value * 16 + static_cast<unsigned>(std::isdigit(*p) ? *p - '0' : (*p | 0x20) - 'a' + 10);
            ++digits;
            continue;
        }
        if (digits > 0) bytes.push_back(static_cast<char>(value));
        value = 0;
        digits = 0;
        if (*p == '\0') return bytes;
    }
}

struct Stream {
    // Becomes part of the test's name, so it must be unique and hold no blanks or punctuation.
    std::string name;
    std::function<std::string()> bytes;
    // Whether zlib refuses it: keeps the table honest.
    bool damaged = false;
};

std::vector<Stream> streams() {
    const std::string text = sampleText();
    const std::string good = deflated(text, 6);
    std::vector<Stream> all = {
        {"Empty", [] { return deflated("", 6); }},
        {"Stored", [text] { return deflated(text, 0); }},
        {"Fastest", [text] { return deflated(text, 1); }},
        {"Default", [good] { return good; }},
        {"Best", [text] { return deflated(text, 9); }},
        {"FixedCodes", [text] { return deflated(text, 6, Z_FIXED); }},
        {"HuffmanOnly", [text] { return deflated(text, 6, Z_HUFFMAN_ONLY); }},
        {"RunLengths", [text] { return deflated(text, 6, Z_RLE); }},
        {"ManyBlocks", [text] { return deflated(text, 6, Z_DEFAULT_STRATEGY, 1000); }},
        {"TrailingBytes", [good] { return good + "garbage after the end"; }},
        {"HandMadeBlock", [] { return testsupport::completeLiteralBlock().encode("[{}]"); }},
        {"NoStream", [] { return std::string(); }, true},
        {"CutShortEarly", [good] { return good.substr(0, 5); }, true},
        {"CutShortInTheMiddle", [good] { return good.substr(0, good.size() / 2); }, true},
        {"CutShortByOneByte", [good] { return good.substr(0, good.size() - 1); }, true},
        {"ByteFlipped",
         [good] {
             std::string s = good;
             s[s.size() / 3] = static_cast<char>(s[s.size() / 3] ^ 0x5a);
             return s;
         }},
        // zlib's own list of damage.
        {"InvalidBlockType", [] { return hex("6 0"); }, true},
        {"InvalidStoredLengths", [] { return hex("0 0 0 0 0"); }, true},
        {"TooManySymbols", [] { return hex("fc 0 0"); }, true},
        {"InvalidCodeLengthsSet", [] { return hex("4 0 fe ff"); }, true},
        {"RepeatWithoutLength", [] { return hex("4 0 24 49 0"); }, true},
        {"RepeatPastTheEnd", [] { return hex("4 0 24 e9 ff ff"); }, true},
        {"NoEndOfBlockCode", [] { return hex("4 0 24 e9 ff 6d"); }, true},
        {"InvalidLengthsSet", [] { return hex("4 80 49 92 24 49 92 24 71 ff ff 93 11 0"); }, true},
        {"InvalidDistancesSet", [] { return hex("4 80 49 92 24 49 92 24 f b4 ff ff c3 84"); }, true},
        {"InvalidDistanceCode", [] { return hex("2 7e ff ff"); }, true},
        {"DistanceTooFarBack", [] { return hex("c c0 81 0 0 0 0 0 90 ff 6b 4 0"); }, true},
        // Incomplete codes: zlib refuses them, ISA-L does not.
        {"IncompleteLiteralCode", [] { return testsupport::incompleteLiteralCode().encode("[{}]"); }, true},
        {"IncompleteDistanceCode", [] { return testsupport::incompleteDistanceCode().encode("[{}]"); }, true},
        {"IncompleteCodeLengthCode", [] { return testsupport::incompleteCodeLengthCode().encode("[{}]"); },
         true},
    };
    return all;
}

class DeflateCheckTest : public testing::TestWithParam<Stream> {};

TEST_P(DeflateCheckTest, AgreesWithZlibInPiecesOfAnySize) {
    const std::string stream = GetParam().bytes();
    const bool zlib = zlibAccepts(stream);
    // Only a marked entry fixes zlib's verdict. ByteFlipped is unmarked: whatever zlib decides
    // about it, the check must decide too.
    if (GetParam().damaged) {
        EXPECT_FALSE(zlib);
    }
    // The last size is one more than the stream's, which gives a single piece and stays above 0
    // for the empty stream.
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}, stream.size() + 1})
        EXPECT_EQ(checkAccepts(stream, piece), zlib) << "in pieces of " << piece;
}

TEST_P(DeflateCheckTest, FindsTheSameBlocksInPiecesOfEverySmallSize) {
    const std::string stream = GetParam().bytes();
    const Walk whole = checkWalk(stream, stream.size() + 1);
    if (whole.accepted) {
        ASSERT_FALSE(whole.starts.empty());
        EXPECT_TRUE(whole.starts.back().final);
        for (std::size_t i = 0; i + 1 < whole.starts.size(); ++i) EXPECT_FALSE(whole.starts[i].final) << i;
    }
    // Pieces of every size up to a few words, so that blocks end within a byte at the end of
    // a piece, whose rest the check holds only in its bits.
    for (std::size_t piece = 1; piece <= 40; ++piece) {
        const Walk walk = checkWalk(stream, piece);
        ASSERT_EQ(walk.accepted, whole.accepted) << "in pieces of " << piece;
        // For a refused stream only the verdict is compared, not the starts found before the
        // refusal.
        if (!whole.accepted) continue;
        // An assertion, not an expectation: the loop below indexes both lists with the one length.
        ASSERT_EQ(walk.starts.size(), whole.starts.size()) << "in pieces of " << piece;
        for (std::size_t i = 0; i < whole.starts.size(); ++i) {
            EXPECT_EQ(walk.starts[i].bit, whole.starts[i].bit) << "block " << i << " in pieces of " << piece;
            EXPECT_EQ(walk.starts[i].final, whole.starts[i].final)
                << "block " << i << " in pieces of " << piece;
        }
        EXPECT_EQ(walk.endBit, whole.endBit) << "in pieces of " << piece;
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, DeflateCheckTest, testing::ValuesIn(streams()),
                         [](const auto& info) { return info.param.name; });

TEST(DeflateCheckTest, RefusesWhatIsaLInflatesAndZlibDoesNot) {
    for (const auto& block : {testsupport::incompleteLiteralCode(), testsupport::incompleteDistanceCode(),
                              testsupport::incompleteCodeLengthCode()}) {
        const std::string stream = block.encode("[{\"title\":\"x\"}]");
        EXPECT_FALSE(zlibAccepts(stream));
        EXPECT_FALSE(checkAccepts(stream, stream.size()));
    }
    const std::string stream = testsupport::incompleteLiteralCode().encode("[{\"title\":\"x\"}]");
    // ISA-L returns the whole text although the literal code is incomplete; this is the difference
    // the check has to catch.
    EXPECT_EQ(isalInflates(stream), std::optional<std::string>("[{\"title\":\"x\"}]"));
    // The counterpart: with a complete code both libraries read the stream, so the refusals above
    // come from the incomplete codes and not from how the blocks are put together.
    const std::string complete = testsupport::completeLiteralBlock().encode("[{\"title\":\"x\"}]");
    EXPECT_TRUE(zlibAccepts(complete));
    EXPECT_EQ(isalInflates(complete), std::optional<std::string>("[{\"title\":\"x\"}]"));
}

}  // namespace
