/*
 * Reduces a bound conversation to its packed branch and the rest without its mapping.
 */
#include "openai/chatgpt/types/KeptConversation.hpp"

#include "openai/chatgpt/types/PackedMessages.hpp"

namespace openai::chatgpt::types {

KeptConversation KeptConversation::of(Conversation&& bound) {
    KeptConversation kept;
    // Packed first, while bound still holds its mapping and has not been moved from.
    kept.branch = PackedMessages::pack(bound.branch());
    bound.mapping.reset();
    kept.conversation = std::move(bound);
    return kept;
}

std::vector<Message> KeptConversation::messages() const { return PackedMessages::unpack(branch); }

}  // namespace openai::chatgpt::types
