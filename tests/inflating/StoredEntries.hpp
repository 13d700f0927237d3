#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "inflating/ZipRawStream.hpp"

struct zip;

namespace inflatetest {

// An archive opened for the bytes of its entries as they are stored, as a run opens the export.
class StoredEntries {
public:
    explicit StoredEntries(const std::filesystem::path& archive);
    ~StoredEntries();
    StoredEntries(const StoredEntries&) = delete;
    StoredEntries& operator=(const StoredEntries&) = delete;

    // The open entry, for a stream to take over.
    struct Entry {
        zip_file* file;
        bool deflated;
    };
    Entry openFile(const std::string& name);
    // Streams must not outlive the archive.
    std::unique_ptr<inflating::ZipRawStream> open(const std::string& name);

    const std::filesystem::path& path() const { return _path; }

private:
    std::filesystem::path _path;
    zip* _archive;
};

}  // namespace inflatetest
