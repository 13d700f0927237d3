#pragma once

#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "util/ByteSource.hpp"

struct zip_file;

namespace scrollwick::lib {

// The data of one archive entry, read through libzip as stored in the archive and inflated
// here with zlib's raw inflate when it is deflated. The entry's CRC is not compared.
class ZipEntrySource : public util::ByteSource {
public:
    // Takes ownership of the open entry; the names only serve the messages.
    ZipEntrySource(zip_file* entry, bool deflated, std::string entryName, std::filesystem::path archivePath);
    ~ZipEntrySource() override;
    ZipEntrySource(const ZipEntrySource&) = delete;
    ZipEntrySource& operator=(const ZipEntrySource&) = delete;

    // Throws util::IoError when the entry cannot be read or its deflated data is damaged.
    std::size_t read(char* buffer, std::size_t size) override;

private:
    std::size_t readRaw(char* buffer, std::size_t size);
    std::size_t inflateInto(char* buffer, std::size_t size);
    [[noreturn]] void fail(const std::string& reason) const;

    zip_file* _entry;
    bool _deflated;
    std::string _entryName;
    std::filesystem::path _archivePath;
    bool _rawEnd = false;
    bool _finished = false;
    z_stream _zstream{};
    std::vector<char> _input;
};

}  // namespace scrollwick::lib
