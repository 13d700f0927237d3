#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

struct zip_file;

namespace inflating {

// The bytes of one archive entry as they are stored: deflated or not, read through libzip.
class ZipRawStream {
public:
    // Takes ownership of the open entry; the names only serve the messages.
    ZipRawStream(zip_file* entry, bool deflated, std::string entryName, std::filesystem::path archivePath);
    // Virtual so that a test can make reading fail.
    virtual ~ZipRawStream();
    ZipRawStream(const ZipRawStream&) = delete;
    ZipRawStream& operator=(const ZipRawStream&) = delete;

    bool deflated() const { return _deflated; }
    // Up to size bytes; 0 at the end. Throws util::IoError when they cannot be read.
    virtual std::size_t read(char* buffer, std::size_t size);
    bool atEnd() const { return _end; }

    // Throws util::IoError with the reason, naming the entry and the archive.
    [[noreturn]] void fail(const std::string& reason) const;

private:
    zip_file* _entry;
    bool _deflated;
    std::string _entryName;
    std::filesystem::path _archivePath;
    bool _end = false;
};

}  // namespace inflating
