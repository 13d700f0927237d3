#include "scrollwick/lib/NoteWriter.hpp"

namespace scrollwick::lib {

NoteWriter NoteWriter::toFile(const std::filesystem::path& target) {
    return NoteWriter(std::make_unique<util::AtomicFile>(target));
}

NoteWriter NoteWriter::discarding() { return NoteWriter(nullptr); }

void NoteWriter::close() {
    if (!_file) return;
    _file->write(_text);
    _file->commit();
    _file.reset();
}

}  // namespace scrollwick::lib
