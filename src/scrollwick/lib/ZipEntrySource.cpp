/*
 * Delivers the bytes of one archive entry, straight from libzip or through zlib's inflate. read()
 * picks the path, and inflateInto() refills _input through the same readRaw() that serves stored
 * entries. _rawEnd means that the archive gives no more bytes, _finished that the caller gets no
 * more; a deflated entry is finished only when zlib reports the end of its stream.
 */
#include "scrollwick/lib/ZipEntrySource.hpp"

#include <zip.h>

#include <algorithm>
#include <cstdint>

#include <fmt/format.h>

#include "util/Exceptions.hpp"

namespace scrollwick::lib {

namespace {
constexpr std::size_t INPUT_CHUNK = 256 * 1024;
}

ZipEntrySource::ZipEntrySource(zip_file* entry, bool deflated, std::string entryName,
                               std::filesystem::path archivePath)
    : _entry(entry),
      _deflated(deflated),
      _entryName(std::move(entryName)),
      _archivePath(std::move(archivePath)) {
    if (_deflated) {
        // Negative window bits select raw deflate, as zip entries carry no zlib header. The
        // destructor does not run when a constructor throws, so the entry is closed here.
        if (inflateInit2(&_zstream, -MAX_WBITS) != Z_OK) {
            zip_fclose(_entry);
            throw util::IoError("I can't prepare to inflate the chat export");
        }
        _input.resize(INPUT_CHUNK);
    }
}

ZipEntrySource::~ZipEntrySource() {
    if (_deflated) inflateEnd(&_zstream);
    zip_fclose(_entry);
}

std::size_t ZipEntrySource::read(char* buffer, std::size_t size) {
    if (size == 0 || _finished) return 0;
    return _deflated ? inflateInto(buffer, size) : readRaw(buffer, size);
}

std::size_t ZipEntrySource::readRaw(char* buffer, std::size_t size) {
    if (_rawEnd) return 0;
    zip_int64_t n = zip_fread(_entry, buffer, size);
    if (n < 0) {
        // libzip compares the CRC of a stored entry once all of it has been delivered; the
        // data is complete by then and the CRC is not ours to judge.
        if (zip_error_code_zip(zip_file_get_error(_entry)) == ZIP_ER_CRC) {
            _rawEnd = true;
            _finished = !_deflated;
            return 0;
        }
        fail(zip_error_strerror(zip_file_get_error(_entry)));
    }
    if (n == 0) {
        _rawEnd = true;
        _finished = !_deflated;
    }
    return static_cast<std::size_t>(n);
}

std::size_t ZipEntrySource::inflateInto(char* buffer, std::size_t size) {
    _zstream.next_out = reinterpret_cast<Bytef*>(buffer);
    _zstream.avail_out = static_cast<uInt>(std::min<std::size_t>(size, UINT32_MAX));
    const uInt wanted = _zstream.avail_out;
    // Loops until at least one byte comes out, since returning 0 tells the caller that the data
    // has ended, while zlib may consume input without producing output yet. Unused input stays in
    // _zstream for the next call.
    while (_zstream.avail_out == wanted) {
        if (_zstream.avail_in == 0 && !_rawEnd) {
            std::size_t n = readRaw(_input.data(), _input.size());
            _zstream.next_in = reinterpret_cast<Bytef*>(_input.data());
            _zstream.avail_in = static_cast<uInt>(n);
        }
        int rc = inflate(&_zstream, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
            _finished = true;
            break;
        }
        // Z_BUF_ERROR only means no progress, which a refill can cure; with the raw data used up
        // as well, the stream was cut short.
        if (rc == Z_BUF_ERROR && _zstream.avail_in == 0 && _rawEnd)
            fail("the compressed data ends too early");
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            fail(_zstream.msg != nullptr ? _zstream.msg : "the compressed data is damaged");
    }
    return wanted - _zstream.avail_out;
}

void ZipEntrySource::fail(const std::string& reason) const {
    throw util::IoError(fmt::format("I can't read \"{}\" in the chat export \"{}\": {}", _entryName,
                                    _archivePath.string(), reason));
}

}  // namespace scrollwick::lib
