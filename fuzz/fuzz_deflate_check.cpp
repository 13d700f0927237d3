// The check that a raw deflate stream is one that zlib inflates to its end, against zlib
// itself, fed in pieces of any size; and where it passes a stream, ISA-L, the run's inflater,
// must give what zlib gives.
#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzCheck.hpp"
#include "scrollwick/lib/DeflateCheck.hpp"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte sets the size of the pieces the check is fed.
    const std::size_t piece = static_cast<std::size_t>(data[0]) * 13 + 1;
    ++data;
    --size;

    std::string byZlib;
    bool judged = false;
    const bool zlib = zlibInflates(data, size, byZlib, judged);
    if (!judged) return 0;

    scrollwick::lib::DeflateCheck check;
    bool passed = true;
    for (std::size_t at = 0; at < size && passed; at += piece)
        passed = check.feed(data + at, std::min(piece, size - at));
    passed = passed && check.finish();
    require(passed == zlib, "the check passes exactly the streams that zlib inflates to their end");

    if (passed) {
        std::string byIsal;
        require(isalInflates(data, size, byIsal) && byIsal == byZlib,
                "what the check passes, ISA-L inflates to what zlib gives");
    }
    return 0;
}
