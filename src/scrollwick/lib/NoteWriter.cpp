#include "scrollwick/lib/NoteWriter.hpp"

namespace scrollwick::lib {

NoteWriter NoteWriter::toFile(const std::filesystem::path& target) {
    return NoteWriter(std::make_unique<util::AtomicFile>(target));
}

NoteWriter NoteWriter::discarding() { return NoteWriter(nullptr); }

void NoteWriter::close() {
    finish();
    commit();
}

void NoteWriter::finish() {
    if (_file) {
        _file->write(_text);
        _file->close();
    }
    // The text is not needed once written, and notes made ahead wait for their turn.
    _text = std::string();
}

void NoteWriter::commit() {
    if (!_file) return;
    _file->commit();
    _file.reset();
}

}  // namespace scrollwick::lib
