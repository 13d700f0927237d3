#pragma once

#include <istream>
#include <vector>

#include "openai/chatgpt/types/Conversation.hpp"
#include "openai/chatgpt/types/JsonBindingError.hpp"
#include "openai/chatgpt/types/MalformedJsonError.hpp"
#include "util/ByteSource.hpp"

namespace openai::chatgpt::types {

// Binds "conversations.json" from a byte stream, reading it once from start to the end of
// the first JSON value, never holding the whole text. Null elements of the array are
// dropped. Throws MalformedJsonError for text that is not strict JSON and JsonBindingError
// for a value of a kind its place does not accept.
std::vector<Conversation> readConversations(util::ByteSource& in);
std::vector<Conversation> readConversations(std::istream& in);

}  // namespace openai::chatgpt::types
