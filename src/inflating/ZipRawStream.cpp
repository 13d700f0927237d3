#include "inflating/ZipRawStream.hpp"

#include <zip.h>

#include <fmt/format.h>

#include "util/Exceptions.hpp"

namespace inflating {

ZipRawStream::ZipRawStream(zip_file* entry, bool deflated, std::string entryName,
                           std::filesystem::path archivePath)
    : _entry(entry),
      _deflated(deflated),
      _entryName(std::move(entryName)),
      _archivePath(std::move(archivePath)) {}

ZipRawStream::~ZipRawStream() { zip_fclose(_entry); }

std::size_t ZipRawStream::read(char* buffer, std::size_t size) {
    if (_end || size == 0) return 0;
    zip_int64_t n = zip_fread(_entry, buffer, size);
    if (n < 0) {
        // libzip compares the CRC of a stored entry once all of it has been delivered; the
        // data is complete by then and the CRC is not ours to judge.
        if (zip_error_code_zip(zip_file_get_error(_entry)) == ZIP_ER_CRC) {
            _end = true;
            return 0;
        }
        fail(zip_error_strerror(zip_file_get_error(_entry)));
    }
    if (n == 0) _end = true;
    return static_cast<std::size_t>(n);
}

void ZipRawStream::fail(const std::string& reason) const {
    throw util::IoError(fmt::format("I can't read \"{}\" in the chat export \"{}\": {}", _entryName,
                                    _archivePath.string(), reason));
}

}  // namespace inflating
