#pragma once

#include <filesystem>
#include <optional>

#include "openai/chatgpt/types/Conversation.hpp"
#include "scrollwick/lib/EarlierNotes.hpp"
#include "scrollwick/lib/NotesAhead.hpp"

namespace scrollwick::lib {

class CmdKeep;

// What the filters let through.
struct Selection {
    using Instant = openai::chatgpt::types::Instant;

    bool skipArchived = false;
    // Conversations begun at or after this instant, and before that one.
    std::optional<Instant> start;
    std::optional<Instant> end;

    // Throws when a date of the options has no start in the local zone.
    static Selection of(const CmdKeep& options);
    bool drops(const openai::chatgpt::types::Conversation& conversation) const;
    // The skip of the first filter that drops the conversation, if one does.
    std::optional<NotePlan::Outcome> dropping(const openai::chatgpt::types::Conversation& conversation) const;
};

// What a conversation's turn does, decided from the conversation, the selection, the options
// and its earlier note. The same decision is taken ahead on the workers, to make notes before
// their turn, and in the turn itself; only a new note's name is left to the turn, which knows
// the names taken before it.
struct TurnDecision {
    enum class Kind {
        // A filter drops it (`dropped` says which).
        Dropped,
        // Its earlier note is not older than it.
        UpToDate,
        // Its earlier note is written again where it lies.
        Rewrite,
        // A new note, at the default path or numbered beside it.
        New,
    };

    Kind kind = Kind::New;
    std::optional<NotePlan::Outcome> dropped;
    // The earlier note's path, or the default path of a new note.
    std::filesystem::path notePath;

    bool writes() const { return kind == Kind::Rewrite || kind == Kind::New; }
    // The folder that a note it writes goes into.
    std::filesystem::path folder() const { return notePath.parent_path(); }

    static TurnDecision decide(const openai::chatgpt::types::Conversation& conversation,
                               const Selection& selection, const CmdKeep& options,
                               const std::optional<EarlierNote>& earlier,
                               const std::filesystem::path& defaultPath);

    // Whether a note that records this update time needs no rewrite for the conversation.
    static bool isUpToDate(const std::optional<openai::chatgpt::types::Instant>& stored,
                           const openai::chatgpt::types::Conversation& conversation);
};

}  // namespace scrollwick::lib
