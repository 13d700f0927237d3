#pragma once

#include <string>
#include <vector>

#include "openai/chatgpt/types/Conversation.hpp"

namespace openai::chatgpt::types {

// What a run keeps of a bound conversation until its note is written: the conversation
// without its tree, and the messages of its shown branch packed. Nothing else of the tree is
// ever read.
struct KeptConversation {
    Conversation conversation;
    std::string branch;

    static KeptConversation of(Conversation&& bound);
    // The messages of the shown branch, root first.
    std::vector<Message> messages() const;
};

}  // namespace openai::chatgpt::types
