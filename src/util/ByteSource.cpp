/*
 * Adapts an istream to ByteSource; a short read at the end is not bad(), so gcount() still reports
 * its bytes.
 */
#include "util/ByteSource.hpp"

#include "util/Exceptions.hpp"

namespace util {

std::size_t IStreamByteSource::read(char* buffer, std::size_t size) {
    _in.read(buffer, static_cast<std::streamsize>(size));
    if (_in.bad()) throw IoError("I can't read the input stream");
    return static_cast<std::size_t>(_in.gcount());
}

}  // namespace util
