#include "scrollwick/lib/VaultScan.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include "scrollwick/lib/DirectoryWalk.hpp"
#include "scrollwick/lib/FrontMatterKeys.hpp"
#include "util/Exceptions.hpp"

namespace scrollwick::lib {

namespace fs = std::filesystem;

namespace {

bool endsWithMd(std::string_view name) {
    if (name.size() < 3) return false;
    std::string_view tail = name.substr(name.size() - 3);
    return tail[0] == '.' && (tail[1] == 'm' || tail[1] == 'M') && (tail[2] == 'd' || tail[2] == 'D');
}

// Unwinds the walk when the scan is no longer wanted.
struct Stopped {};

}  // namespace

bool VaultScan::isReadableFile(const fs::path& path) {
    // A file that cannot be looked at is left to the reader, which reports it.
    if (::access(path.c_str(), R_OK) != 0) return false;
    struct stat st {};
    return ::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode);
}

bool VaultScan::isNoteFile(const fs::path& path) {
    return endsWithMd(path.filename().native()) && isReadableFile(path);
}

void VaultScan::run(const fs::path& root, const std::atomic<bool>& stop) {
    struct stat st {};
    if (::stat(root.c_str(), &st) != 0) return;
    try {
        DirectoryWalk::walk(root, [&](const fs::path& path) {
            if (stop) throw Stopped();
            if (!isNoteFile(path)) return;
            std::shared_ptr<const obsidian::Note> note;
            try {
                note = std::make_shared<const obsidian::Note>(path);
            } catch (const util::IoError&) {
                unreadableNote = std::current_exception();
                throw Stopped();
            }
            if (note->yamlString(keys::CONVERSATION_ID) ||
                note->yamlBoolean(keys::CONVERSATION_INDEX).value_or(false))
                found.push_back({path, std::move(note)});
        });
    } catch (const Stopped&) {
    } catch (...) {
        walkFailure = std::current_exception();
    }
}

ScanAhead::ScanAhead(fs::path root) : _thread([this, root = std::move(root)] { _scan.run(root, _stop); }) {}

ScanAhead::~ScanAhead() {
    _stop = true;
    if (_thread.joinable()) _thread.join();
}

VaultScan& ScanAhead::result() {
    if (_thread.joinable()) _thread.join();
    return _scan;
}

}  // namespace scrollwick::lib
