/*
 * Opens a zip archive read-only through libzip and hands out entries by name, either as a bare
 * file handle or wrapped in a ZipRawStream, throwing when any step fails.
 */
#include "inflating/StoredEntries.hpp"

#include <zip.h>

#include <stdexcept>

namespace inflatetest {

StoredEntries::StoredEntries(const std::filesystem::path& archive) : _path(archive) {
    int code = 0;
    _archive = zip_open(archive.c_str(), ZIP_RDONLY, &code);
    if (_archive == nullptr) throw std::runtime_error("the test archive does not open");
}

StoredEntries::~StoredEntries() { zip_discard(_archive); }

StoredEntries::Entry StoredEntries::openFile(const std::string& name) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(_archive, name.c_str(), 0, &st) != 0) throw std::runtime_error("no such test entry");
    // ZIP_FL_COMPRESSED makes reads return the stored bytes without inflating them, so the caller
    // needs the flag returned below to know what they are.
    zip_file_t* file = zip_fopen(_archive, name.c_str(), ZIP_FL_COMPRESSED);
    if (file == nullptr) throw std::runtime_error("the test entry does not open");
    return {file, st.comp_method == ZIP_CM_DEFLATE};
}

std::unique_ptr<inflating::ZipRawStream> StoredEntries::open(const std::string& name) {
    const Entry entry = openFile(name);
    return std::make_unique<inflating::ZipRawStream>(entry.file, entry.deflated, name, _path);
}

}  // namespace inflatetest
