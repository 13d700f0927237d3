#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "obsidian/Note.hpp"
#include "openai/chatgpt/types/Conversation.hpp"
#include "scrollwick/lib/State.hpp"

namespace scrollwick::lib {

// An earlier note of a conversation and the update time it records (none when it cannot be
// read).
struct EarlierNote {
    const obsidian::Note* note = nullptr;
    std::optional<openai::chatgpt::types::Instant> updated;
};

// The earlier notes that a scan found, under the one rule for notes found more than once:
// the last note found for a conversation id wins, the first index note wins.
class EarlierNotes {
public:
    using Instant = openai::chatgpt::types::Instant;

    // What a note found by the scan became.
    enum class Taken { Conversation, Index, Ignored };

    // Takes the notes in the order in which the walk found them, with the update time each
    // records and, if the scan could tell it, the title it is listed under.
    Taken add(const std::shared_ptr<const obsidian::Note>& note, const std::optional<std::string>& id,
              const std::optional<Instant>& updated, std::optional<std::string> title = std::nullopt);

    const State::NotesById& byId() const { return _byId; }
    const std::optional<obsidian::Note>& index() const { return _index; }
    // The conversation's earlier note, if one was found.
    std::optional<EarlierNote> of(const openai::chatgpt::types::Conversation& conversation) const;
    // The update time the note records, as the scan read it when it found the note.
    std::optional<Instant> updateTimeOf(const obsidian::Note& note) const;
    // The title the note is listed under in the index.
    std::string titleOf(const obsidian::Note& note) const;

    // The title under which an earlier note is listed: its recorded title where the file still
    // bears that title's name, else the file's name.
    static std::string listedTitle(const obsidian::Note& note);

private:
    struct Read {
        std::optional<Instant> updated;
        std::optional<std::string> title;
    };

    State::NotesById _byId;
    std::unordered_map<const obsidian::Note*, Read> _read;
    std::optional<obsidian::Note> _index;
};

}  // namespace scrollwick::lib
