/*
 * Opens a zip archive for reading and hands out its entries by name, either as stored bytes or
 * through a source built on them. The constructor opens the archive and the destructor releases
 * it, so streams must be done before the object goes. Entries are checked for encryption and
 * compression method before a stream is made, and failures become exceptions that name the
 * archive's absolute path.
 */
#include "scrollwick/lib/ExportArchive.hpp"

#include <zip.h>

#include <fmt/format.h>

#include "inflating/ZipEntrySource.hpp"
#include "scrollwick/lib/MissingEntryError.hpp"
#include "util/Exceptions.hpp"

namespace scrollwick::lib {

namespace {

std::string zipMessage(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    // The text belongs to the error object, so it is copied before zip_error_fini releases it.
    std::string message = zip_error_strerror(&error);
    zip_error_fini(&error);
    return message;
}

}  // namespace

ExportArchive::ExportArchive(const std::filesystem::path& path) : _path(std::filesystem::absolute(path)) {
    int code = 0;
    _archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (_archive == nullptr)
        throw util::IoError(
            fmt::format("I can't read the chat export \"{}\": {}", _path.string(), zipMessage(code)));
}

ExportArchive::~ExportArchive() {
    // Closes the archive without writing anything back.
    if (_archive != nullptr) zip_discard(_archive);
}

std::unique_ptr<util::ByteSource> ExportArchive::openEntry(std::string_view name) {
    return std::make_unique<inflating::ZipEntrySource>(openStored(name));
}

std::unique_ptr<inflating::ZipRawStream> ExportArchive::openStored(std::string_view name) {
    const std::string entryName(name);
    // Raw names: the bytes of the name as stored, so an ASCII name matches only itself.
    zip_int64_t index = zip_name_locate(_archive, entryName.c_str(), ZIP_FL_ENC_RAW);
    // A missing name gives -1, which must be caught before the cast below turns it into a huge
    // index.
    if (index < 0)
        throw MissingEntryError(
            fmt::format("I can't find \"{}\" in the chat export \"{}\".", entryName, _path.string()));
    const auto idx = static_cast<zip_uint64_t>(index);

    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(_archive, idx, ZIP_FL_ENC_RAW, &st) != 0)
        throw util::IoError(fmt::format("I can't read \"{}\" in the chat export \"{}\": {}", entryName,
                                        _path.string(), zip_strerror(_archive)));
    // A field of st means something only when its bit in valid is set, so the bit is tested first.
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && st.encryption_method != ZIP_EM_NONE)
        throw util::IoError(fmt::format("I can't read \"{}\" in the chat export \"{}\": it is encrypted",
                                        entryName, _path.string()));
    const bool deflated = st.comp_method == ZIP_CM_DEFLATE;
    if (!deflated && st.comp_method != ZIP_CM_STORE)
        throw util::IoError(
            fmt::format("I can't read \"{}\" in the chat export \"{}\": it uses compression method {}, which "
                        "I don't know",
                        entryName, _path.string(), st.comp_method));

    // With this flag libzip delivers the bytes as stored, without inflating them. The stream is
    // therefore told through deflated which of the two accepted methods it holds.
    zip_file_t* file = zip_fopen_index(_archive, idx, ZIP_FL_COMPRESSED);
    if (file == nullptr)
        throw util::IoError(fmt::format("I can't read \"{}\" in the chat export \"{}\": {}", entryName,
                                        _path.string(), zip_strerror(_archive)));
    return std::make_unique<inflating::ZipRawStream>(file, deflated, entryName, _path);
}

}  // namespace scrollwick::lib
