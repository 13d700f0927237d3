#include "scrollwick/lib/YAML.hpp"

#include <iostream>

namespace scrollwick::lib {

using helpers::DateTimeHelper;

namespace {

std::string escaped(std::string_view value) {
    std::string out;
    out.reserve(value.size() + 8);
    for (char c : value) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out;
}

std::string line(std::string_view key, std::string_view value) {
    std::string out;
    out.reserve(key.size() + value.size() + 3);
    out.append(key).append(": ").append(value).append("\n");
    return out;
}

}  // namespace

std::string YAML::yaml(std::string_view key, const std::optional<std::string>& value) {
    if (!value) return {};
    std::string quoted = "\"";
    quoted.append(escaped(*value)).append("\"");
    return line(key, quoted);
}

std::string YAML::yaml(std::string_view key, bool value) { return line(key, value ? "true" : "false"); }

std::string YAML::yaml(std::string_view key, const std::optional<Instant>& value) {
    if (!value) return {};
    return line(key, DateTimeHelper::toIsoLocalDateTime(*value));
}

std::string YAML::yaml(std::string_view key, helpers::PreciseInstant value) {
    return line(key, DateTimeHelper::toIsoLocalDateTime(value));
}

std::set<std::string>& YAML::add(std::set<std::string>& dates, const std::optional<Instant>& instant) {
    if (instant) dates.insert(DateTimeHelper::toIsoLocalDate(*instant));
    return dates;
}

std::set<std::string> YAML::dateStringsOf(const Conversation& conversation,
                                          const std::vector<Message>& messages) {
    std::set<std::string> dates;
    add(dates, conversation.created());
    add(dates, conversation.updated());
    for (const Message& message : messages) add(dates, message.created());
    return dates;
}

void YAML::format(std::string& out, const Conversation& conversation, const std::vector<Message>& messages,
                  helpers::PreciseInstant convertedAt) {
    const std::string& id = conversation.conversation_id ? *conversation.conversation_id : "null";
    out += "---\n";
    out += yaml("chatGPT_conversation_id", conversation.conversation_id);
    out += yaml("chatGPT_conversation_title", std::optional<std::string>(conversation.displayTitle()));
    out += yaml("chatGPT_is_archived", conversation.is_archived);
    const auto created = conversation.created();
    if (created) out += yaml("chatGPT_create_time", created);
    else std::cerr << ("Null created: " + id + "\n") << std::flush;
    const auto updated = conversation.updated();
    if (updated) out += yaml("chatGPT_update_time", updated);
    else std::cerr << ("Null updated: " + id + "\n") << std::flush;
    out += yaml("chatGPT_converted_time", convertedAt);
    if (!messages.empty()) {
        out += yaml("chatGPT_first_message_time", messages.front().created());
        out += yaml("chatGPT_last_message_time", messages.back().created());
    }
    out += "chatGPT_dates:\n";
    for (const std::string& date : dateStringsOf(conversation, messages)) out += "  - " + date + "\n";
    out += "tags: chatGPT_conversation\n";
    out += "---\n";
}

}  // namespace scrollwick::lib
