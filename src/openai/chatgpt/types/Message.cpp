/*
 * Derives a message's text and type from its optional parts, working both out anew on each call.
 */
#include "openai/chatgpt/types/Message.hpp"

#include "util/Exceptions.hpp"

namespace openai::chatgpt::types {

std::string Message::text() const {
    if (!content) throw util::MissingValueError("The message has no content");
    return content->joinedText();
}

MessageType Message::messageType() const { return MessageType(*this); }

}  // namespace openai::chatgpt::types
