#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "openai/chatgpt/types/Conversation.hpp"
#include "openai/chatgpt/types/Message.hpp"
#include "scrollwick/helpers/DateTimeHelper.hpp"

namespace scrollwick::lib {

// The front matter of a conversation note: the keys that identify the conversation and its
// times, between two "---" lines. Times are written in the local zone.
class YAML {
public:
    using Conversation = openai::chatgpt::types::Conversation;
    using Message = openai::chatgpt::types::Message;
    using Instant = openai::chatgpt::types::Instant;

    YAML() = delete;

    // Writes the whole front matter. The messages are the conversation's shown branch;
    // convertedAt is the moment of conversion.
    static void format(std::string& out, const Conversation& conversation,
                       const std::vector<Message>& messages, helpers::PreciseInstant convertedAt);

    // `key: "value"` with backslashes and double quotes escaped; empty without a value.
    static std::string yaml(std::string_view key, const std::optional<std::string>& value);
    // `key: true` or `key: false`.
    static std::string yaml(std::string_view key, bool value);
    // `key: <ISO offset date-time>`; empty without an instant.
    static std::string yaml(std::string_view key, const std::optional<Instant>& value);
    static std::string yaml(std::string_view key, helpers::PreciseInstant value);
    // A text literal would otherwise be taken as a boolean.
    static std::string yaml(std::string_view key, const char* value) = delete;

    // The distinct local dates (yyyy-MM-dd) of the conversation's creation and update and
    // of its messages' creation, ascending.
    static std::set<std::string> dateStringsOf(const Conversation& conversation,
                                               const std::vector<Message>& messages);
    // Adds the instant's local date, if there is an instant.
    static std::set<std::string>& add(std::set<std::string>& dates, const std::optional<Instant>& instant);
};

}  // namespace scrollwick::lib
