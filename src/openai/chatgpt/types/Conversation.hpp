#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "openai/chatgpt/types/MappingEntry.hpp"
#include "openai/chatgpt/types/Message.hpp"
#include "openai/chatgpt/types/Timestamped.hpp"

namespace openai::chatgpt::types {

// Node id to node, in document order; an entry may be null. Ids are unique.
using Mapping = std::vector<std::pair<std::string, std::optional<MappingEntry>>>;

struct Conversation : Timestamped {
    std::optional<std::string> title;
    std::optional<Mapping> mapping;
    std::optional<std::string> current_node;
    std::optional<std::string> conversation_id;
    bool is_archived = false;

    const std::optional<std::string>& conversationId() const { return conversation_id; }
    bool isArchived() const { return is_archived; }

    // The messages of the shown branch, root first (a new list on every call).
    std::vector<Message> messages() const;
    // The same messages where they stand in the mapping.
    std::vector<const Message*> branch() const;
    // The title under which the conversation is written and listed.
    std::string displayTitle() const;
    // The conversation's web page.
    std::string url() const;
    // The natural order: creation second, then raw title, then id; equal ids compare 0.
    int compareTo(const Conversation& other) const;
};

}  // namespace openai::chatgpt::types
