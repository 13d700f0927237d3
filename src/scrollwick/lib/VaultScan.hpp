#pragma once

#include <atomic>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "obsidian/Note.hpp"
#include "scrollwick/lib/EarlierNotes.hpp"

namespace scrollwick::lib {

// What a walk of the output folder finds: the notes with a conversation id or an index mark,
// read in the walk's order, and how the walk ended. The run tells its views about them in
// that order, so a scan made ahead of its turn reads as one made in its turn.
class VaultScan {
public:
    struct Found {
        std::filesystem::path path;
        std::shared_ptr<const obsidian::Note> note;
        // Its conversation id, and the update time it records (none when it cannot be read).
        std::optional<std::string> id;
        std::optional<openai::chatgpt::types::Instant> updated;
        // The title it is listed under in the index, when it could be told.
        std::optional<std::string> title;
    };

    // Reads the note at the path; tests put one that fails in its place.
    using NoteReader = std::function<std::shared_ptr<const obsidian::Note>(const std::filesystem::path&)>;
    static std::shared_ptr<const obsidian::Note> readNote(const std::filesystem::path& path);

    // Walks the folder (nothing when it does not exist) and reads every note, up to the
    // first note that cannot be read or a failure of the walk, with this many threads
    // reading. Stops early when asked to. A failure of reading that is not an I/O error
    // leaves this call, from the first note in the walk's order that failed, once the
    // readers have ended.
    void run(const std::filesystem::path& root, const std::atomic<bool>& stop, std::size_t readers = 1,
             const NoteReader& reader = readNote);

    // Whether the path names a file to read as a note: a readable regular file, links
    // followed. Opening a FIFO can wait forever.
    static bool isReadableFile(const std::filesystem::path& path);
    // The update time that an earlier note records; one that cannot be read counts as missing.
    static std::optional<openai::chatgpt::types::Instant> storedUpdateTime(const obsidian::Note& note);

    std::vector<Found> found;
    // A note that could not be read (an I/O error), after the notes found before it.
    std::exception_ptr unreadableNote;
    // The walk's own failure.
    std::exception_ptr walkFailure;

    // After a scan without failure, the earlier notes as the run will know them.
    EarlierNotes earlier;
};

// A scan run on a thread of its own while the export loads. The destructor stops it and
// waits for it.
class ScanAhead {
public:
    ScanAhead(std::filesystem::path root, std::size_t readers,
              VaultScan::NoteReader reader = VaultScan::readNote);
    ~ScanAhead();
    ScanAhead(const ScanAhead&) = delete;
    ScanAhead& operator=(const ScanAhead&) = delete;

    // Waits for the scan to end; rethrows what left its run.
    VaultScan& result();
    // What the scan found if it has ended without failure, else none; does not wait.
    const EarlierNotes* ready() const {
        return _ready.load(std::memory_order_acquire) ? &_scan.earlier : nullptr;
    }

private:
    VaultScan _scan;
    std::exception_ptr _failure;
    std::atomic<bool> _stop{false};
    std::atomic<bool> _ready{false};
    std::thread _thread;
};

}  // namespace scrollwick::lib
