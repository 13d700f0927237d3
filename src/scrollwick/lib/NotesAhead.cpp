/*
 * Queues conversations in turn order while pool workers make their notes. add() gathers jobs into
 * batches, flush() submits them, and a worker leaves its result in the Made it shares with the
 * entry. The queue and the unsent list are touched only by the calling thread, so they need no
 * lock.
 */
#include "scrollwick/lib/NotesAhead.hpp"

#include <unistd.h>

#include <memory>

namespace scrollwick::lib {

namespace {
constexpr std::size_t BATCH = 8;

// A failure that escapes making the note is the note's, and comes in its turn.
MadeNote madeBy(const std::function<MadeNote()>& make) {
    try {
        return make();
    } catch (...) {
        MadeNote failed;
        failed.failure = std::current_exception();
        return failed;
    }
}
}  // namespace

NotesAhead::~NotesAhead() { drop(); }

void NotesAhead::Made::set(MadeNote made) {
    _made = std::move(made);
    // Setting the flag under the lock keeps it from falling between a waiter's check and its
    // sleep, where the wake-up would be lost.
    std::lock_guard<std::mutex> lock(_mutex);
    _ready.store(true, std::memory_order_release);
    if (_waiting) _done.notify_all();
}

MadeNote NotesAhead::Made::take() {
    if (!ready()) {
        std::unique_lock<std::mutex> lock(_mutex);
        _waiting = true;
        _done.wait(lock, [this] { return ready(); });
        _waiting = false;
    }
    return std::move(_made);
}

void NotesAhead::drop() {
    flush();
    std::vector<MadeNote> made(_entries.size());
    // Waits for all notes before undoing any, since a later note may still be being written in a
    // folder created for an earlier entry.
    for (std::size_t i = 0; i < _entries.size(); ++i)
        if (_entries[i].made) made[i] = _entries[i].made->take();
    for (std::size_t i = _entries.size(); i-- > 0;) {
        if (made[i].placed) ::unlink(made[i].placed->c_str());
        // Ends the writer first, so its temporary file is gone before the folders are removed.
        made[i] = MadeNote();
        if (_changes != nullptr) _changes->removeFolders(_entries[i].createdFolders);
    }
    _entries.clear();
}

void NotesAhead::add(Entry entry, std::function<MadeNote()> make) {
    if (make) {
        entry.made = std::make_shared<Made>();
        if (_pool != nullptr) {
            _unsent.emplace_back(entry.made, std::move(make));
            if (_unsent.size() >= BATCH) flush();
        } else {
            entry.made->set(madeBy(make));
        }
    }
    _entries.push_back(std::move(entry));
}

void NotesAhead::flush() {
    if (_unsent.empty()) return;
    // Held here too, so that no note is left without an end should the handing over fail.
    auto notes = std::make_shared<Unsent>();
    notes->swap(_unsent);
    auto makeAll = [notes] {
        for (auto& [made, make] : *notes) made->set(madeBy(make));
    };
    try {
        _pool->submit(makeAll);
    } catch (...) {
        makeAll();
    }
}

// Needs a non-empty queue, as take() does.
bool NotesAhead::frontReady() const {
    const Entry& front = _entries.front();
    return !front.made || front.made->ready();
}

NotesAhead::Entry NotesAhead::take() {
    // A front note still unsent would never become ready, and the caller's wait for it would not
    // end.
    if (_entries.front().made && !_entries.front().made->ready()) flush();
    Entry entry = std::move(_entries.front());
    _entries.pop_front();
    return entry;
}

bool NotesAhead::claimed(const std::string& key) const {
    for (const Entry& entry : _entries)
        if (entry.claim && *entry.claim == key) return true;
    return false;
}

}  // namespace scrollwick::lib
