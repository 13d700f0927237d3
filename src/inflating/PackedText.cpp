/*
 * Turns a text into raw deflate data with ISA-L and back, each way in one stateless call over
 * whole buffers. Packing keeps the unchanged bytes when compression fails or does not shrink the
 * text, and _stored tells unpacking which form it has. _size holds the original length, from which
 * the buffer for unpacking is made. The working memory is per thread, so calls on different
 * threads do not share it.
 */
#include "inflating/PackedText.hpp"

#include <isa-l/igzip_lib.h>

#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace inflating {

namespace {

// One compressor per thread: its working memory is allocated once.
struct Compressor {
    isal_zstream stream{};
    std::vector<std::uint8_t> levelBuffer = std::vector<std::uint8_t>(ISAL_DEF_LVL1_DEFAULT);
    std::vector<std::uint8_t> output;
};

}  // namespace

PackedText PackedText::of(std::string_view text) {
    thread_local Compressor compressor;
    PackedText packed;
    packed._size = text.size();
    // Room for the worst case, stored blocks with their headers.
    compressor.output.resize(text.size() + text.size() / 16 + 1024);
    isal_zstream& stream = compressor.stream;
    // The init resets the level and its buffer too, so both are set again after it on each call.
    isal_deflate_stateless_init(&stream);
    stream.level = 1;
    stream.level_buf = compressor.levelBuffer.data();
    stream.level_buf_size = static_cast<std::uint32_t>(compressor.levelBuffer.size());
    stream.end_of_stream = 1;
    stream.flush = NO_FLUSH;
    stream.next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<std::uint32_t>(text.size());
    stream.next_out = compressor.output.data();
    stream.avail_out = static_cast<std::uint32_t>(compressor.output.size());
    // The length is tested first because avail_in has 32 bits and would hold a longer length cut
    // short. The output must be strictly smaller: 1000 bytes that pack to 1000 are kept unchanged,
    // as is an empty text.
    if (text.size() < UINT32_MAX && isal_deflate_stateless(&stream) == COMP_OK &&
        stream.total_out < text.size()) {
        packed._bytes.assign(reinterpret_cast<const char*>(compressor.output.data()), stream.total_out);
    } else {
        packed._bytes.assign(text);
        packed._stored = true;
    }
    return packed;
}

PackedText PackedText::asIs(std::string text) {
    PackedText packed;
    packed._size = text.size();
    packed._bytes = std::move(text);
    packed._stored = true;
    return packed;
}

std::string PackedText::text() const {
    if (_stored) return _bytes;
    std::string text(_size, '\0');
    thread_local auto state = std::make_unique<inflate_state>();
    isal_inflate_init(state.get());
    state->crc_flag = ISAL_DEFLATE;
    state->next_in = reinterpret_cast<std::uint8_t*>(const_cast<char*>(_bytes.data()));
    state->avail_in = static_cast<std::uint32_t>(_bytes.size());
    state->next_out = reinterpret_cast<std::uint8_t*>(text.data());
    state->avail_out = static_cast<std::uint32_t>(text.size());
    if (isal_inflate_stateless(state.get()) != ISAL_DECOMP_OK || state->total_out != _size)
        throw std::logic_error("a packed text does not unpack");
    return text;
}

}  // namespace inflating
