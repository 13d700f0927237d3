#include "scrollwick/lib/NotesAhead.hpp"

#include <memory>

namespace scrollwick::lib {

NotesAhead::~NotesAhead() { drop(); }

std::vector<std::vector<std::filesystem::path>> NotesAhead::drop() {
    std::vector<std::vector<std::filesystem::path>> folders;
    for (Entry& entry : _entries) {
        if (entry.made.valid()) entry.made.wait();
        folders.push_back(std::move(entry.createdFolders));
    }
    _entries.clear();
    return folders;
}

void NotesAhead::add(Entry entry, std::function<MadeNote()> make) {
    if (make) {
        auto task = std::make_shared<std::packaged_task<MadeNote()>>(std::move(make));
        entry.made = task->get_future();
        if (_pool != nullptr) _pool->submit([task] { (*task)(); });
        else (*task)();
    }
    _entries.push_back(std::move(entry));
}

bool NotesAhead::frontReady() const {
    const Entry& front = _entries.front();
    return !front.made.valid() || front.made.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

NotesAhead::Entry NotesAhead::take() {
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
