#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "scrollwick/lib/NoteWriter.hpp"
#include "scrollwick/lib/VaultChanges.hpp"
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
    // A new note is put in place as soon as it is written: nothing stood there, so taking it
    // away again undoes it, should its turn never come.
    std::optional<std::filesystem::path> placed;
    std::exception_ptr failure;
    std::string warnings;
    rendering::DefaultRenderer::Records unhandled;
};

// The conversations whose turn has not yet come, in their order, with their notes made
// ahead on the pool. With no pool a note is made when it is added.
class NotesAhead {
public:
    // Where a worker leaves the note it made.
    class Made {
    public:
        void set(MadeNote made);
        bool ready() const { return _ready.load(std::memory_order_acquire); }
        // Waits for the note.
        MadeNote take();

    private:
        std::atomic<bool> _ready{false};
        std::mutex _mutex;
        std::condition_variable _done;
        bool _waiting = false;
        MadeNote _made;
    };

    struct Entry {
        NotePlan plan;
        // Names the claim of the note it writes, new or rewritten in place (VaultChanges::claimKey):
        // a later conversation that reads or names a note there waits for this turn.
        std::optional<std::string> claim;
        // Whether the note is new.
        bool fresh = false;
        // The folders created for it.
        std::vector<std::filesystem::path> createdFolders;
        // None when there is no note to make.
        std::shared_ptr<Made> made;
    };

    // Room for this many notes made ahead; the folders made for notes are the changes'.
    NotesAhead(util::ThreadPool* pool, std::size_t room, VaultChanges* changes)
        : _pool(pool), _room(room), _changes(changes) {}
    // Waits for the notes being made; those not taken are dropped.
    ~NotesAhead();
    NotesAhead(const NotesAhead&) = delete;
    NotesAhead& operator=(const NotesAhead&) = delete;

    void add(Entry entry, std::function<MadeNote()> make);
    // Hands the notes added so far to the workers. Notes go a few at a time: handing over
    // work costs more than writing one note.
    void flush();

    bool empty() const { return _entries.empty(); }
    bool full() const { return _pool == nullptr || _entries.size() >= _room; }
    // Whether the first entry's note is made (or it has none to make).
    bool frontReady() const;
    Entry take();
    bool claimed(const std::string& key) const;
    // Drops every entry once its note is made, undoing what it changed: its temporary file
    // goes, and so do a note put in place and the folders created for it, last entry first.
    void drop();

private:
    util::ThreadPool* _pool;
    std::size_t _room;
    VaultChanges* _changes;
    using Unsent = std::vector<std::pair<std::shared_ptr<Made>, std::function<MadeNote()>>>;
    Unsent _unsent;
    std::deque<Entry> _entries;
};

}  // namespace scrollwick::lib
