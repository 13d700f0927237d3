// The check that a raw deflate stream is one that zlib inflates to its end, against zlib
// itself, fed in pieces of any size; and where it passes a stream, ISA-L, the run's inflater,
// must give what zlib gives.
#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "FuzzCheck.hpp"
#include "inflating/DeflateCheck.hpp"

namespace {

using fuzz::require;

constexpr std::size_t MOST_OUTPUT = 1 << 20;

// zlib's output when it reaches the end of the final block within the limit; else none, and
// outputs past the limit are not judged.
bool zlibInflates(const std::uint8_t* data, std::size_t size, std::string& out, bool& judged) {
    z_stream z{};
    inflateInit2(&z, -MAX_WBITS);
    out.resize(MOST_OUTPUT);
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&z, Z_FINISH);
    judged = z.avail_out > 0;
    out.resize(z.total_out);
    inflateEnd(&z);
    return rc == Z_STREAM_END;
}

bool isalInflates(const std::uint8_t* data, std::size_t size, std::string& out) {
    static inflate_state state;
    isal_inflate_init(&state);
    state.crc_flag = ISAL_DEFLATE;
    out.resize(MOST_OUTPUT);
    state.next_in = const_cast<std::uint8_t*>(data);
    state.avail_in = static_cast<std::uint32_t>(size);
    state.next_out = reinterpret_cast<std::uint8_t*>(out.data());
    state.avail_out = static_cast<std::uint32_t>(out.size());
    const int rc = isal_inflate(&state);
    out.resize(state.total_out);
    return rc == ISAL_DECOMP_OK && state.block_state == ISAL_BLOCK_FINISH;
}

// The check fed in pieces of the sizes given, its block starts kept.
struct Walk {
    bool passed = false;
    std::vector<inflating::DeflateCheck::BlockStart> starts;
    std::uint64_t endBit = 0;
};

template <class NextPiece>
Walk walk(const std::uint8_t* data, std::size_t size, NextPiece nextPiece) {
    inflating::DeflateCheck check;
    check.keepBlockStarts();
    Walk walk;
    auto keep = [&walk, &check] {
        for (const auto& start : check.takeBlockStarts()) walk.starts.push_back(start);
    };
    bool passed = true;
    for (std::size_t at = 0; at < size && passed;) {
        const std::size_t piece = std::min(nextPiece(), size - at);
        passed = check.feed(data + at, piece);
        keep();
        at += piece;
    }
    walk.passed = passed && check.finish();
    keep();
    walk.endBit = check.endBit();
    return walk;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte seeds the sizes of the pieces the check is fed, mostly small ones, so
    // that blocks begin and end inside the bytes at the pieces' ends.
    std::minstd_rand random(data[0] + 1u);
    const std::size_t largest = static_cast<std::size_t>(data[0]) * 13 + 1;
    ++data;
    --size;

    std::string byZlib;
    bool judged = false;
    const bool zlib = zlibInflates(data, size, byZlib, judged);
    if (!judged) return 0;

    const Walk inPieces = walk(data, size, [&random, largest] {
        return 1 + static_cast<std::size_t>(random() % (random() % 4 == 0 ? largest : 9));
    });
    const bool passed = inPieces.passed;
    require(passed == zlib, "the check passes exactly the streams that zlib inflates to their end");
    if (passed) {
        const Walk whole = walk(data, size, [size] { return size; });
        bool same = whole.passed && whole.endBit == inPieces.endBit &&
                    whole.starts.size() == inPieces.starts.size() && !whole.starts.empty() &&
                    whole.starts.back().final;
        for (std::size_t i = 0; same && i < whole.starts.size(); ++i)
            same = whole.starts[i].bit == inPieces.starts[i].bit &&
                   whole.starts[i].final == inPieces.starts[i].final &&
                   (whole.starts[i].final == (i + 1 == whole.starts.size()));
        require(same, "the blocks begin where they begin whatever the pieces, the final one last");
    }

    if (passed) {
        std::string byIsal;
        require(isalInflates(data, size, byIsal) && byIsal == byZlib,
                "what the check passes, ISA-L inflates to what zlib gives");
    }
    return 0;
}
