/*
 * Reads an archive entry piece by piece, passing stored bytes straight through and inflating
 * deflated ones with zlib. Input that one call leaves unused waits in _input, with _zstream
 * pointing into it, for the next call. Once the end is met, _finished makes later reads give 0.
 */
#include "inflating/ZipEntrySource.hpp"

#include <algorithm>
#include <cstdint>

#include "util/Exceptions.hpp"

namespace inflating {

namespace {
constexpr std::size_t INPUT_CHUNK = 256 * 1024;
}

ZipEntrySource::ZipEntrySource(std::unique_ptr<ZipRawStream> raw) : _raw(std::move(raw)) {
    if (_raw->deflated()) {
        // Negative window bits select raw deflate, without a zlib header or checksum.
        if (inflateInit2(&_zstream, -MAX_WBITS) != Z_OK)
            throw util::IoError("I can't prepare to inflate the chat export");
        _input.resize(INPUT_CHUNK);
    }
}

ZipEntrySource::~ZipEntrySource() {
    if (_raw->deflated()) inflateEnd(&_zstream);
}

std::size_t ZipEntrySource::read(char* buffer, std::size_t size) {
    if (size == 0 || _finished) return 0;
    if (_raw->deflated()) return inflateInto(buffer, size);
    std::size_t n = _raw->read(buffer, size);
    if (n == 0) _finished = true;
    return n;
}

std::size_t ZipEntrySource::inflateInto(char* buffer, std::size_t size) {
    _zstream.next_out = reinterpret_cast<Bytef*>(buffer);
    _zstream.avail_out = static_cast<uInt>(std::min<std::size_t>(size, UINT32_MAX));
    const uInt wanted = _zstream.avail_out;
    // Goes on until some output comes, so 0 is returned only at the stream's end; a call may give
    // less than size.
    while (_zstream.avail_out == wanted) {
        if (_zstream.avail_in == 0 && !_raw->atEnd()) {
            std::size_t n = _raw->read(_input.data(), _input.size());
            _zstream.next_in = reinterpret_cast<Bytef*>(_input.data());
            _zstream.avail_in = static_cast<uInt>(n);
        }
        int rc = inflate(&_zstream, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
            _finished = true;
            break;
        }
        // Z_BUF_ERROR means only that no progress was possible; it is an early end once no input
        // is left.
        if (rc == Z_BUF_ERROR && _zstream.avail_in == 0 && _raw->atEnd())
            _raw->fail("the compressed data ends too early");
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            _raw->fail(_zstream.msg != nullptr ? _zstream.msg : "the compressed data is damaged");
    }
    return wanted - _zstream.avail_out;
}

}  // namespace inflating
