#pragma once

#include <cstddef>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "scrollwick/lib/NoteWriter.hpp"
#include "scrollwick/rendering/DefaultRenderer.hpp"
#include "util/ThreadPool.hpp"

namespace scrollwick::lib {

// A conversation's outcome as decided in its turn.
struct NotePlan {
    enum class Outcome {
        SkippedArchived,
        SkippedAfter,
        SkippedBefore,
        SkippedNotUpdated,
        FolderFailed,
        Write
    };

    Outcome outcome;
    // The conversation's place in the export.
    std::size_t index;
    // The note's path, for the last three outcomes.
    std::filesystem::path notePath;
    // The folder creation's failure.
    std::error_code folderError;
};

// What making a note gave: the note written to its temporary file, or the first failure,
// and what making it would have told on the way.
struct MadeNote {
    std::optional<NoteWriter> writer;
    std::exception_ptr failure;
    std::string warnings;
    rendering::DefaultRenderer::Records unhandled;
};

// The conversations whose turn has not yet come, in their order, with their notes made
// ahead on the pool. With no pool a note is made when it is added.
class NotesAhead {
public:
    struct Entry {
        NotePlan plan;
        // Names a new note's claim (VaultChanges::claimKey).
        std::optional<std::string> claim;
        // The folders created for it.
        std::vector<std::filesystem::path> createdFolders;
        std::future<MadeNote> made;
    };

    // Room for this many notes made ahead.
    NotesAhead(util::ThreadPool* pool, std::size_t room) : _pool(pool), _room(room) {}
    // Waits for the notes being made; those not taken are dropped.
    ~NotesAhead();
    NotesAhead(const NotesAhead&) = delete;
    NotesAhead& operator=(const NotesAhead&) = delete;

    void add(Entry entry, std::function<MadeNote()> make);

    bool empty() const { return _entries.empty(); }
    bool full() const { return _pool == nullptr || _entries.size() >= _room; }
    // Whether the first entry's note is made (or it has none to make).
    bool frontReady() const;
    Entry take();
    bool claimed(const std::string& key) const;
    // Drops every entry once its note is made (its temporary file goes with it); returns the
    // folders created for them, in their order.
    std::vector<std::vector<std::filesystem::path>> drop();

private:
    util::ThreadPool* _pool;
    std::size_t _room;
    std::deque<Entry> _entries;
};

}  // namespace scrollwick::lib
