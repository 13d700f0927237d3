/*
 * Collects the notes of a scan through add, then answers which note a conversation already has and
 * what time and title it carries. What the scan read is remembered under the note's address, so
 * lookups need not read the note again; a note not known by its address is asked directly.
 */
#include "scrollwick/lib/EarlierNotes.hpp"

#include "scrollwick/lib/FrontMatterKeys.hpp"
#include "scrollwick/lib/VaultScan.hpp"
#include "util/Filename.hpp"

namespace scrollwick::lib {

EarlierNotes::Taken EarlierNotes::add(const std::shared_ptr<const obsidian::Note>& note,
                                      const std::optional<std::string>& id,
                                      const std::optional<Instant>& updated,
                                      std::optional<std::string> title) {
    if (id) {
        auto& earlier = _byId[*id];
        // The entry must go before its note is replaced: the old note may then be freed, and a
        // later one at the same address would find stale values.
        if (earlier) _read.erase(earlier.get());
        earlier = note;
        _read[note.get()] = Read{updated, std::move(title)};
        return Taken::Conversation;
    }
    if (_index) return Taken::Ignored;
    _index = *note;
    return Taken::Index;
}

std::optional<EarlierNote> EarlierNotes::of(const openai::chatgpt::types::Conversation& conversation) const {
    if (!conversation.conversation_id) return std::nullopt;
    auto found = _byId.find(*conversation.conversation_id);
    if (found == _byId.end()) return std::nullopt;
    return EarlierNote{found->second.get(), updateTimeOf(*found->second)};
}

std::optional<EarlierNotes::Instant> EarlierNotes::updateTimeOf(const obsidian::Note& note) const {
    auto known = _read.find(&note);
    return known != _read.end() ? known->second.updated : VaultScan::storedUpdateTime(note);
}

std::string EarlierNotes::titleOf(const obsidian::Note& note) const {
    auto known = _read.find(&note);
    // A known note whose title the scan could not tell also falls back to listedTitle.
    return known != _read.end() && known->second.title ? *known->second.title : listedTitle(note);
}

std::string EarlierNotes::listedTitle(const obsidian::Note& note) {
    const std::string fileName = util::Filename::removeExtension(note.path().filename().string());
    const std::optional<std::string> title = note.yamlString(keys::CONVERSATION_TITLE);
    if (title && util::Filename::scrub(*title) == fileName) return *title;
    return fileName;
}

}  // namespace scrollwick::lib
