#pragma once

#include <optional>
#include <string>

#include "openai/chatgpt/types/Author.hpp"
#include "openai/chatgpt/types/Content.hpp"
#include "openai/chatgpt/types/MessageType.hpp"
#include "openai/chatgpt/types/Timestamped.hpp"

namespace openai::chatgpt::types {

struct Message : Timestamped {
    struct Metadata {
        std::optional<std::string> model_slug;

        bool operator==(const Metadata&) const = default;
    };

    std::optional<std::string> id;
    std::optional<Author> author;
    std::optional<Content> content;
    std::optional<Metadata> metadata;
    std::optional<std::string> recipient;
    // Not in the export under this name as a rule; set when the message becomes the
    // remembered example of an unhandled message type.
    std::optional<std::string> conversationId;

    void setConversationId(std::optional<std::string> id) { conversationId = std::move(id); }

    // The content's joined text; throws util::MissingValueError without content.
    std::string text() const;
    // Throws util::MissingValueError without author or content.
    MessageType messageType() const;

    bool operator==(const Message&) const = default;
};

}  // namespace openai::chatgpt::types
