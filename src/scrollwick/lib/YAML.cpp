/*
 * Builds the front matter as text, one line per key. format() fixes the order of the keys and
 * appends to the caller's string; the yaml() overloads turn each kind of value into a line or,
 * without a value, into an empty string, so the key disappears. The dates are gathered in a sorted
 * set first.
 */
#include "scrollwick/lib/YAML.hpp"

#include "scrollwick/lib/FrontMatterKeys.hpp"
#include "util/Warnings.hpp"

namespace scrollwick::lib {

using helpers::DateTimeHelper;

namespace {

// A backslash goes before each backslash and double quote, so say "hi" becomes say \"hi\" and
// cannot end the quoted value early.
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
    // The 3 extra bytes are the colon, the space and the line break.
    out.reserve(key.size() + value.size() + 3);
    out.append(key).append(": ").append(value).append("\n");
    return out;
}

}  // namespace

// The quotes keep a title such as true or 2024 a string for YAML readers. An empty text still
// gives a line, with "" as its value.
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

// The set drops repeated days, and as yyyy-MM-dd sorts as text in date order, the result is
// ascending.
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
    // Mixing a string with a literal makes the conditional yield a temporary string, which this
    // reference keeps alive to the end of the function.
    const std::string& id = conversation.conversation_id ? *conversation.conversation_id : "null";
    out += "---\n";
    out += yaml(keys::CONVERSATION_ID, conversation.conversation_id);
    out += yaml(keys::CONVERSATION_TITLE, std::optional<std::string>(conversation.displayTitle()));
    out += yaml(keys::IS_ARCHIVED, conversation.is_archived);
    // A missing time leaves its key out and writes a warning that names the conversation.
    const auto created = conversation.created();
    if (created) out += yaml(keys::CREATE_TIME, created);
    else util::Warnings::write("Null created: " + id + "\n");
    const auto updated = conversation.updated();
    if (updated) out += yaml(keys::UPDATE_TIME, updated);
    else util::Warnings::write("Null updated: " + id + "\n");
    out += yaml(keys::CONVERTED_TIME, convertedAt);
    // front() and back() need at least one message. First and last mean the order of the list; the
    // times are not compared.
    if (!messages.empty()) {
        out += yaml(keys::FIRST_MESSAGE_TIME, messages.front().created());
        out += yaml(keys::LAST_MESSAGE_TIME, messages.back().created());
    }
    out.append(keys::DATES).append(":\n");
    for (const std::string& date : dateStringsOf(conversation, messages)) out += "  - " + date + "\n";
    out += line(keys::TAGS, keys::CONVERSATION_TAG);
    out += "---\n";
}

}  // namespace scrollwick::lib
