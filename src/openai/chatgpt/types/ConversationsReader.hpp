#pragma once

#include <istream>
#include <vector>

#include "openai/chatgpt/types/Conversation.hpp"
#include "util/ByteSource.hpp"
#include "util/Exceptions.hpp"

namespace openai::chatgpt::types {

// Text of the export that is not the JSON it must be: a read failure of the export.
class MalformedJsonError : public util::IoError {
public:
    using util::IoError::IoError;
};

// A JSON value of a kind that its place does not accept.
class JsonBindingError : public util::Error {
public:
    using util::Error::Error;
};

// Binds "conversations.json" from a byte stream, reading it once from start to the end of
// the first JSON value, never holding the whole text.
std::vector<Conversation> readConversations(util::ByteSource& in);
std::vector<Conversation> readConversations(std::istream& in);

}  // namespace openai::chatgpt::types
