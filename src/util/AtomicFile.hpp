#pragma once

#include <filesystem>
#include <string_view>

#include "util/FileDescriptor.hpp"

namespace util {

// Replaces a file as a whole or not at all. The text goes to a temporary file beside the
// target; commit() closes it and renames it over the target, so a reader sees either the
// old file or the complete new one. A symbolic link as target keeps the link: the file it
// points to is replaced. Without a successful commit the temporary file is removed and the
// target is left as it was.
//
// The temporary file's name starts with "." and ends with ".tmp", never with ".md".
class AtomicFile {
public:
    // Creates the temporary file. Throws util::IoError when the target cannot be written:
    // its folder is missing or not writable, its name is too long, or something other than
    // a writable regular file stands at its place.
    explicit AtomicFile(const std::filesystem::path& target);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Throws util::IoError when the data cannot be written (for example a full disk).
    void write(std::string_view data);
    // Closes the temporary file once all of it is written; commit() then only renames it.
    // Throws util::IoError when closing fails.
    void close();
    // Closes the temporary file, unless close() did, and renames it over the target. Throws
    // util::IoError on failure, in which case the target is unchanged.
    void commit();

    // The file that is replaced: the target, or the file its symbolic links lead to.
    const std::filesystem::path& replacedFile() const { return _file; }
    // Whether nothing stood at the target (not even a link) when the temporary file was made.
    bool replacesNothing() const { return _replacesNothing; }

private:
    void discard() noexcept;

    std::filesystem::path _target;
    std::filesystem::path _file;
    std::filesystem::path _tmpPath;
    FileDescriptor _fd;
    bool _replacesNothing = false;
    bool _closed = false;
    bool _committed = false;
};

}  // namespace util
