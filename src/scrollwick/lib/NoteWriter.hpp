#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "util/AtomicFile.hpp"

namespace scrollwick::lib {

// The text of one note or of the index on its way to its file. The text is collected
// whole; close() writes it to a temporary file beside the target and puts that in place,
// so a note is replaced completely or not at all. A writer of a dry run writes nowhere.
class NoteWriter {
public:
    // Opens the temporary file for the target; throws util::IoError when the target
    // cannot be written.
    static NoteWriter toFile(const std::filesystem::path& target);
    // Collects the text and discards it.
    static NoteWriter discarding();

    std::string& text() { return _text; }

    // Writes the text and puts the file in place (nothing in a dry run). Throws
    // util::IoError when writing or replacing fails; the earlier file is then unchanged.
    void close();
    // The two halves of close(): writing the text to the temporary file, which can happen
    // ahead of the note's turn, then putting the file in place.
    void finish();
    void commit();
    // Whether the file is new: nothing stood at its place when the writer was made.
    bool createsFile() const { return _file && _file->replacesNothing(); }

private:
    explicit NoteWriter(std::unique_ptr<util::AtomicFile> file) : _file(std::move(file)) {}

    std::unique_ptr<util::AtomicFile> _file;
    std::string _text;
};

}  // namespace scrollwick::lib
