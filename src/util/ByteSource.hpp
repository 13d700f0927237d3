#pragma once

#include <cstddef>
#include <istream>

namespace util {

// A stream of bytes read in chunks, such as an archive entry being inflated.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Fills up to size bytes and returns how many were read; 0 only at the end.
    // Throws util::IoError when the bytes cannot be read.
    virtual std::size_t read(char* buffer, std::size_t size) = 0;
};

// Reads a standard input stream; a stream that goes bad is an IoError.
class IStreamByteSource : public ByteSource {
public:
    explicit IStreamByteSource(std::istream& in) : _in(in) {}
    std::size_t read(char* buffer, std::size_t size) override;

private:
    std::istream& _in;
};

}  // namespace util
