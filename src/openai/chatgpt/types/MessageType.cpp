#include "openai/chatgpt/types/MessageType.hpp"

#include <fmt/format.h>

#include <functional>

#include "openai/chatgpt/types/Message.hpp"
#include "util/Exceptions.hpp"

namespace openai::chatgpt::types {

namespace {

MessageType typeOf(const Message& message) {
    // A message lacking both parts reports the author.
    if (!message.author) throw util::MissingValueError("The message has no author");
    if (!message.content) throw util::MissingValueError("The message has no content");
    return MessageType(message.author->role, message.author->name, message.content->content_type);
}

std::size_t hashOf(const std::optional<std::string>& s) { return s ? std::hash<std::string>{}(*s) : 0; }

std::string_view orNull(const std::optional<std::string>& s) { return s ? std::string_view(*s) : "null"; }

}  // namespace

MessageType::MessageType(std::optional<std::string> authorRole, std::optional<std::string> authorRawName,
                         std::optional<std::string> contentType)
    : _authorRole(std::move(authorRole)),
      _authorRawName(std::move(authorRawName)),
      _contentType(std::move(contentType)) {}

// Delegates through typeOf so that the checks run before author or content is dereferenced.
MessageType::MessageType(const Message& message) : MessageType(typeOf(message)) {}

std::size_t MessageType::hashCode() const {
    // The factor 31 makes order count: role and name hashes of 1 and 2 give 33, swapped 63, before
    // the content type is added.
    return 31 * (31 * hashOf(_authorRole) + hashOf(_authorRawName)) + hashOf(_contentType);
}

std::string MessageType::toString() const {
    return fmt::format("{}:{}:{}", orNull(_authorRole), orNull(_authorRawName), orNull(_contentType));
}

}  // namespace openai::chatgpt::types
