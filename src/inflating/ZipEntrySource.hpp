#pragma once

#include <zlib.h>

#include <memory>
#include <vector>

#include "inflating/ZipRawStream.hpp"
#include "util/ByteSource.hpp"

namespace inflating {

// The data of one archive entry, inflated here with zlib's raw inflate when it is deflated.
// The entry's CRC is not compared.
class ZipEntrySource : public util::ByteSource {
public:
    explicit ZipEntrySource(std::unique_ptr<ZipRawStream> raw);
    ~ZipEntrySource() override;
    ZipEntrySource(const ZipEntrySource&) = delete;
    ZipEntrySource& operator=(const ZipEntrySource&) = delete;

    // Throws util::IoError when the entry cannot be read or its deflated data is damaged.
    std::size_t read(char* buffer, std::size_t size) override;

private:
    std::size_t inflateInto(char* buffer, std::size_t size);

    std::unique_ptr<ZipRawStream> _raw;
    bool _finished = false;
    z_stream _zstream{};
    std::vector<char> _input;
};

}  // namespace inflating
