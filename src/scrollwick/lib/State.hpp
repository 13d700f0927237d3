#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "obsidian/Note.hpp"
#include "openai/chatgpt/types/Conversation.hpp"
#include "scrollwick/lib/ScrollwickTypes.hpp"

namespace scrollwick::lib {

class CmdKeep;

// The read-only face of a run that views receive. Every list is a live view of the run's
// own list: it shows entries added after it was obtained. A conversation in a list points
// into conversations(), which does not change once loaded.
class State {
public:
    using Conversation = openai::chatgpt::types::Conversation;
    using ConversationList = std::vector<const Conversation*>;
    using NotesById = std::unordered_map<std::string, std::shared_ptr<const obsidian::Note>>;

    virtual ~State() = default;

    virtual const CmdKeep& options() const = 0;
    // Every conversation of the export in the order of its array; none until loaded.
    virtual const std::optional<std::vector<Conversation>>& conversations() const = 0;
    // The earlier notes that the scan found, by conversation id.
    virtual const NotesById& previouslyExportedConversations() const = 0;
    virtual const std::optional<obsidian::Note>& previouslyExportedIndex() const = 0;
    virtual const std::optional<std::filesystem::path>& indexPath() const = 0;
    // nullptr when no conversation is current.
    virtual const Conversation* currentConversation() const = 0;
    virtual const std::optional<std::filesystem::path>& currentPath() const = 0;
    virtual const std::optional<ScrollwickTypes::Error>& currentError() const = 0;
    virtual const std::optional<ScrollwickTypes::FoundNote>& foundNote() const = 0;
    virtual const ConversationList& skippedByBeforeFilter() const = 0;
    virtual const ConversationList& skippedByAfterFilter() const = 0;
    virtual const ConversationList& skippedBecauseNotUpdated() const = 0;
    virtual const ConversationList& skippedBecauseArchived() const = 0;
    // One entry per failure; nullptr for a failure of the index note.
    virtual const ConversationList& exportErrors() const = 0;
    // The conversations whose notes were written (in a dry run: built), in that order.
    virtual const ConversationList& exported() const = 0;
};

}  // namespace scrollwick::lib
