/*
 * Compares inflating a deflate stream in separate segments with zlib inflating it whole. streams()
 * supplies valid streams with many block layouts, and segmentsOf() cuts one at every block start
 * that DeflateCheck reports. One test inflates those segments directly, with the true window and
 * with marker windows that are resolved later, and another sends the same streams through
 * InflatePipeline with several segment and read sizes. The last test damages streams and expects
 * the pipeline to accept exactly those that zlib accepts.
 */
#include "inflating/SegmentInflate.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "inflating/DeflateCheck.hpp"
#include "inflating/InflatePipeline.hpp"
#include "inflating/StoredEntries.hpp"
#include "support/DeflateBits.hpp"
#include "support/TestSupport.hpp"
#include "support/ZipWriter.hpp"
#include "util/BufferPool.hpp"
#include "util/ThreadPool.hpp"

namespace {

using inflating::DeflateCheck;
using inflating::InflatePipeline;
using inflating::SegmentInflate;
using testsupport::deflatedInSteps;
using testsupport::zlibInflates;

// Text whose repeats reach back across the whole window: words of a small vocabulary in
// records, as an export has them.
std::string recordsText(std::size_t bytes) {
    // The fixed seed gives the same text, and so the same blocks, on every run.
    std::mt19937 random(7);
    const std::vector<std::string> words = {
        "the",       "conversation", "\"id\":",   "caf\xc3\xa9", "model", "{",    "},",
        "\"text\":", "1700000000.5", "assistant", "user",        "\\n",   "\\\"", "\n"};
    std::string text;
    while (text.size() < bytes) {
        text += words[random() % words.size()];
        text += static_cast<char>('a' + random() % 26);
        if (random() % 50 == 0) text += std::to_string(random());
    }
    return text;
}

// Makes a raw stream whose matches may point into the dictionary, that is, to bytes before its own
// first output.
std::string deflatedWithDictionary(const std::string& text, const std::string& dictionary) {
    z_stream z{};
    // Negative window bits select raw deflate, without the zlib header that would announce a
    // dictionary.
    deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // Must follow deflateInit2 and precede deflate, so that the first matches can already use the
    // dictionary.
    deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(dictionary.data()),
                         static_cast<uInt>(dictionary.size()));
    // With room for deflateBound bytes, the single Z_FINISH call below can complete the stream;
    // total_out then trims the rest.
    std::string out(deflateBound(&z, text.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Stored blocks without data, each five bytes.
std::string emptyStoredBlocks(std::size_t count) {
    std::string blocks;
    // The length is passed because the literal starts with a zero byte, where a plain C string
    // would end. None of these blocks is marked final, so a complete stream has to follow them.
    for (std::size_t i = 0; i < count; ++i) blocks += std::string("\0\0\0\xff\xff", 5);
    return blocks;
}

struct Stream {
    // Becomes the suffix of the test's name, so it must be unique and made of letters and digits.
    std::string name;
    std::function<std::string()> bytes;
};

std::vector<Stream> streams() {
    const std::string text = recordsText(400 * 1024);
    // The text is captured by copy, since the returned functions run after streams() has returned.
    auto plain = [text](int level, int strategy) {
        return [text, level, strategy] { return deflatedInSteps(text, {{0, level, strategy, Z_NO_FLUSH}}); };
    };
    return {
        {"Empty",
         [] {
             return deflatedInSteps("", {{0, 6, Z_DEFAULT_STRATEGY, Z_NO_FLUSH}});
         }},
        {"Stored", plain(0, Z_DEFAULT_STRATEGY)},
        {"Fastest", plain(1, Z_DEFAULT_STRATEGY)},
        {"Best", plain(9, Z_DEFAULT_STRATEGY)},
        {"FixedCodes", plain(6, Z_FIXED)},
        {"HuffmanOnly", plain(6, Z_HUFFMAN_ONLY)},
        {"EveryKindOfBlock",
         [text] {
             // Sync and full flushes pad to a byte boundary, while partial and block flushes can
             // leave the next block starting in the middle of a byte. That gives segments whose
             // firstBit is not zero.
             return deflatedInSteps(text, {{50000, 6, Z_DEFAULT_STRATEGY, Z_SYNC_FLUSH},
                                           {30000, 0, Z_DEFAULT_STRATEGY, Z_FULL_FLUSH},
                                           {40000, 6, Z_FIXED, Z_PARTIAL_FLUSH},
                                           {1, 1, Z_DEFAULT_STRATEGY, Z_BLOCK},
                                           {0, 1, Z_DEFAULT_STRATEGY, Z_SYNC_FLUSH},
                                           {60000, 9, Z_RLE, Z_BLOCK},
                                           {0, 6, Z_DEFAULT_STRATEGY, Z_NO_FLUSH}});
         }},
        {"TrailingBytes", [plain] { return plain(6, Z_DEFAULT_STRATEGY)() + "after the end"; }},
        // Segments that begin before any output.
        {"EmptyBlocksFirst", [plain] { return emptyStoredBlocks(1500) + plain(6, Z_DEFAULT_STRATEGY)(); }},
        {"HandMadeBlock", [] { return testsupport::completeLiteralBlock().encode("[{}]"); }},
    };
}

// The stream split at every block, each segment with the bytes it spans.
std::vector<SegmentInflate::Segment> segmentsOf(const std::string& stream) {
    DeflateCheck check;
    // Asked for before feeding, so that the starts are recorded as the check passes them.
    check.keepBlockStarts();
    EXPECT_TRUE(check.feed(reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size()));
    EXPECT_TRUE(check.finish());
    const std::vector<DeflateCheck::BlockStart> starts = check.takeBlockStarts();
    std::vector<SegmentInflate::Segment> segments;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const std::uint64_t from = starts[i].bit;
        // The last segment ends at endBit() and not at the end of the string, because a stream may
        // be followed by other bytes or by unused bits.
        const std::uint64_t to = i + 1 < starts.size() ? starts[i + 1].bit : check.endBit();
        SegmentInflate::Segment& segment = segments.emplace_back();
        // Rounds outwards to whole bytes, so neighbours may share one. A block from bit 43 to bit
        // 90 takes bytes 5 to 11, with firstBit 3 and endBit 90 - 40 = 50, and the next block
        // starts again in byte 11 at bit 2.
        segment.bytes.assign(stream.begin() + static_cast<std::ptrdiff_t>(from / 8),
                             stream.begin() + static_cast<std::ptrdiff_t>((to + 7) / 8));
        segment.firstBit = static_cast<unsigned>(from % 8);
        segment.endBit = to - from / 8 * 8;
        segment.final = i + 1 == starts.size();
        EXPECT_EQ(segment.final, starts[i].final);
    }
    return segments;
}

class SegmentInflateTest : public testing::TestWithParam<Stream> {};

// Each block is inflated with the output before it as its window, and every block but the first
// also without knowing that output. Both ways must add up to the text that zlib gives.
TEST_P(SegmentInflateTest, EveryBlockInflatesApartAsZlibInflatesTheWhole) {
    const std::string stream = GetParam().bytes();
    const std::optional<std::string> expected = zlibInflates(stream);
    ASSERT_TRUE(expected);
    std::string withWindows;
    std::string resolved;
    SegmentInflate::Window window{};
    // Small buffers, so that segments span several.
    auto buffers = util::BufferPool::of(4096);
    auto text = [](const SegmentInflate::Pieces& pieces) {
        std::string all;
        for (const auto& piece : pieces) all.append(piece->bytes.get(), piece->size);
        return all;
    };
    bool first = true;
    for (const SegmentInflate::Segment& segment : segmentsOf(stream)) {
        SegmentInflate::Pieces out;
        // The first segment has no output before it and gets no window. Later ones always get one,
        // even after empty blocks that have put nothing into it.
        ASSERT_TRUE(SegmentInflate::inflate(segment, first ? nullptr : &window, *buffers, 1 << 26, out));
        withWindows += text(out);
        if (first) {
            resolved += text(out);
        } else {
            SegmentInflate::Pieces low;
            SegmentInflate::Pieces high;
            // Neither this run nor the next sees the real window, which only resolve() brings in.
            ASSERT_TRUE(
                SegmentInflate::inflate(segment, &SegmentInflate::marksLow(), *buffers, 1 << 26, low));
            ASSERT_TRUE(
                SegmentInflate::inflate(segment, &SegmentInflate::marksHigh(), *buffers, 1 << 26, high));
            const std::size_t size = SegmentInflate::sizeOf(low);
            // What a window holds changes the bytes that are copied from it, never how many come
            // out, so the two sizes must agree.
            ASSERT_EQ(size, SegmentInflate::sizeOf(high));
            // In two parts, as the pipeline does.
            SegmentInflate::resolve(low, high, size / 3, size, window);
            SegmentInflate::resolve(low, high, 0, size / 3, window);
            resolved += text(low);
        }
        // Comes after resolve(), which needs the window as it was before this segment; from here
        // on it is the window for the next one.
        SegmentInflate::slide(window, out);
        first = false;
    }
    EXPECT_TRUE(withWindows == *expected);
    EXPECT_TRUE(resolved == *expected);
}

TEST_P(SegmentInflateTest, ThePipelineDeliversWhatZlibInflatesWhateverTheSegments) {
    const std::string stream = GetParam().bytes();
    const std::optional<std::string> expected = zlibInflates(stream);
    ASSERT_TRUE(expected);
    testsupport::TempDir dir;
    const auto zip = dir.path() / "export.zip";
    // The stream goes in as it is, so the pipeline meets the very block layout that streams()
    // made.
    testsupport::ZipWriter().addRaw("conversations.json", stream, 8, expected->size()).write(zip);
    util::ThreadPool pool(InflatePipeline::PARALLEL_WORKERS);
    // Small reads make blocks begin in bytes that the check has already let go.
    for (std::size_t readBytes : {std::size_t{997}, InflatePipeline::READ_BYTES}) {
        for (std::size_t segmentBytes : {std::size_t{1}, std::size_t{3000}, InflatePipeline::SEGMENT_BYTES}) {
            inflatetest::StoredEntries archive(zip);
            InflatePipeline pipeline(archive.open("conversations.json"), inflating::InflateMode::Segments,
                                     &pool, segmentBytes, readBytes);
            std::string delivered;
            while (auto piece = pipeline.next()) delivered.append((*piece)->bytes.get(), (*piece)->size);
            EXPECT_TRUE(pipeline.sound()) << "segments of " << segmentBytes << ", reads of " << readBytes;
            EXPECT_TRUE(delivered == *expected)
                << "segments of " << segmentBytes << ", reads of " << readBytes;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, SegmentInflateTest, testing::ValuesIn(streams()),
                         [](const auto& info) { return info.param.name; });

TEST(SegmentInflatePipelineTest, WhatZlibRefusesIsUnsoundAndWhatItTakesIsWhole) {
    // The undamaged stream is only the source for the cut and flipped ones below.
    const std::string good =
        deflatedInSteps(recordsText(300 * 1024), {{0, 6, Z_DEFAULT_STRATEGY, Z_NO_FLUSH}});
    std::vector<std::string> damaged = {
        good.substr(0, good.size() / 2),
        good.substr(0, good.size() - 1),
        testsupport::incompleteLiteralCode().encode("[{}]"),
        // Distances into a preset dictionary, which an inflater without it takes as reaching
        // before the start ("invalid distance too far back"), in a segment of its own that
        // ISA-L inflates after a window.
        emptyStoredBlocks(1500) + deflatedWithDictionary(recordsText(4000), recordsText(2000)),
    };
    // Flipped bytes, some of which zlib may still take.
    for (std::size_t at = good.size() / 7; at < good.size(); at += good.size() / 7) {
        std::string flipped = good;
        // Flips two bits of one byte. Each damaged stream starts from a fresh copy, so the flips
        // do not add up.
        flipped[at] = static_cast<char>(flipped[at] ^ 0x21);
        damaged.push_back(flipped);
    }
    util::ThreadPool pool(InflatePipeline::PARALLEL_WORKERS);
    testsupport::TempDir dir;
    for (std::size_t i = 0; i < damaged.size(); ++i) {
        const auto zip = dir.path() / ("damaged" + std::to_string(i) + ".zip");
        // The size given is 1 whatever the stream holds, so a stream that zlib takes must be found
        // sound in spite of it.
        testsupport::ZipWriter().addRaw("conversations.json", damaged[i], 8, 1).write(zip);
        const std::optional<std::string> zlib = zlibInflates(damaged[i]);
        for (std::size_t segmentBytes : {std::size_t{1}, std::size_t{3000}}) {
            inflatetest::StoredEntries archive(zip);
            InflatePipeline pipeline(archive.open("conversations.json"), inflating::InflateMode::Segments,
                                     &pool, segmentBytes);
            std::string delivered;
            while (auto piece = pipeline.next()) delivered.append((*piece)->bytes.get(), (*piece)->size);
            const bool sound = pipeline.sound();
            // The verdict has to match in both directions, since a flipped byte can still leave a
            // stream that inflates, to other text.
            EXPECT_EQ(sound, zlib.has_value()) << "stream " << i << ", segments of " << segmentBytes;
            // Pieces may have been delivered before the damage was met, so the text of an unsound
            // stream is not compared.
            if (sound && zlib) {
                EXPECT_TRUE(delivered == *zlib) << "stream " << i;
            }
        }
    }
}

}  // namespace
