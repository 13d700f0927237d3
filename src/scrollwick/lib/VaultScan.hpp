#pragma once

#include <atomic>
#include <exception>
#include <filesystem>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include "obsidian/Note.hpp"

namespace scrollwick::lib {

// What a walk of the output folder finds: the notes with a conversation id or an index mark,
// read in the walk's order, and how the walk ended. The run tells its views about them in
// that order, so a scan made ahead of its turn reads as one made in its turn.
class VaultScan {
public:
    struct Found {
        std::filesystem::path path;
        std::shared_ptr<const obsidian::Note> note;
    };

    // Walks the folder (nothing when it does not exist) and reads every note, up to the
    // first note that cannot be read or a failure of the walk. Stops early when asked to.
    void run(const std::filesystem::path& root, const std::atomic<bool>& stop);

    // Whether the path names a note to read: a name ending in ".md" (any letter case) of a
    // readable regular file, links followed. Opening a FIFO can wait forever.
    static bool isNoteFile(const std::filesystem::path& path);
    static bool isReadableFile(const std::filesystem::path& path);

    std::vector<Found> found;
    // A note that could not be read (an I/O error), after the notes found before it.
    std::exception_ptr unreadableNote;
    // The walk's own failure.
    std::exception_ptr walkFailure;
};

// A scan run on a thread of its own while the export loads. The destructor stops it and
// waits for it.
class ScanAhead {
public:
    explicit ScanAhead(std::filesystem::path root);
    ~ScanAhead();
    ScanAhead(const ScanAhead&) = delete;
    ScanAhead& operator=(const ScanAhead&) = delete;

    // Waits for the scan to end.
    VaultScan& result();

private:
    VaultScan _scan;
    std::atomic<bool> _stop{false};
    std::thread _thread;
};

}  // namespace scrollwick::lib
