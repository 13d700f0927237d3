#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "inflating/ZipRawStream.hpp"
#include "util/ByteSource.hpp"

struct zip;

namespace scrollwick::lib {

// The chat export: a ZIP archive whose entries are found through its central directory.
class ExportArchive {
public:
    // Throws util::IoError when the file cannot be opened or read or is not a ZIP archive.
    explicit ExportArchive(const std::filesystem::path& path);
    ~ExportArchive();
    ExportArchive(const ExportArchive&) = delete;
    ExportArchive& operator=(const ExportArchive&) = delete;

    // The data of the top-level entry named exactly so (letter case included). The stream
    // must not outlive the archive. Throws MissingEntryError when there is no such entry
    // and util::IoError when it cannot be opened or uses a form that cannot be read.
    std::unique_ptr<util::ByteSource> openEntry(std::string_view name);
    // The same entry's bytes as they are stored, with the same checks and failures.
    std::unique_ptr<inflating::ZipRawStream> openStored(std::string_view name);

private:
    std::filesystem::path _path;
    zip* _archive = nullptr;
};

}  // namespace scrollwick::lib
