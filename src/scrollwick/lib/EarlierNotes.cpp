#include "scrollwick/lib/EarlierNotes.hpp"

#include "scrollwick/lib/VaultScan.hpp"

namespace scrollwick::lib {

EarlierNotes::Taken EarlierNotes::add(const std::shared_ptr<const obsidian::Note>& note,
                                      const std::optional<std::string>& id,
                                      const std::optional<Instant>& updated) {
    if (id) {
        auto& earlier = _byId[*id];
        if (earlier) _updated.erase(earlier.get());
        earlier = note;
        _updated[note.get()] = updated;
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
    auto known = _updated.find(&note);
    return known != _updated.end() ? known->second : VaultScan::storedUpdateTime(note);
}

}  // namespace scrollwick::lib
