#pragma once

#include <functional>
#include <istream>
#include <optional>
#include <string_view>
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
// The same, handing each conversation on as soon as it is bound.
void readConversations(util::ByteSource& in, const std::function<void(Conversation&&)>& each);
// Binds one element of the document's top-level array from its own text, as the reader of the
// whole document binds it at that index: none for null, and the same failures.
std::optional<Conversation> readConversationElement(std::string_view element, std::size_t index);
std::vector<Conversation> readConversations(std::istream& in);

}  // namespace openai::chatgpt::types
