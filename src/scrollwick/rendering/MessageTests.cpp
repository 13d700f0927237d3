/*
 * Supplies the tests that the renderers' predicates and ignore rules combine. They go through
 * authorOf and contentOf, which throw when the record is absent, except recipientIs, which reads
 * the message directly and answers false without a recipient.
 */
#include "scrollwick/rendering/MessageTests.hpp"

#include "util/Exceptions.hpp"
#include "util/Text.hpp"

namespace scrollwick::rendering {

using openai::chatgpt::types::Author;
using openai::chatgpt::types::Content;
using openai::chatgpt::types::Message;

// The reference points into the message and is valid only as long as the message's author is. A
// message without an id is called "null" in the error.
const Author& authorOf(const Message& message) {
    if (!message.author) {
        throw util::MissingValueError("The message " + message.id.value_or("null") + " has no author");
    }
    return *message.author;
}

const Content& contentOf(const Message& message) {
    if (!message.content) {
        throw util::MissingValueError("The message " + message.id.value_or("null") + " has no content");
    }
    return *message.content;
}

bool roleIs(const Message& message, Role role) {
    const Author& author = authorOf(message);
    switch (role) {
        case Role::User:
            return author.isUser();
        case Role::Assistant:
            return author.isAssistant();
        case Role::System:
            return author.isSystem();
        case Role::Tool:
            return author.isTool();
    }
    // Reached only by a value that is none of the enumerators.
    return false;
}

bool contentTypeIs(const Message& message, std::string_view contentType) {
    return contentOf(message).isCT(contentType);
}

bool nameIs(const Message& message, std::string_view name) {
    const Author& author = authorOf(message);
    // Having no name is an ordinary case and gives false, while having no author raises an
    // exception.
    return author.name && *author.name == name;
}

bool recipientIs(const Message& message, std::string_view recipient) {
    return message.recipient && util::text::equalsIgnoreCase(*message.recipient, recipient);
}

}  // namespace scrollwick::rendering
