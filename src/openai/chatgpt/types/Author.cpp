/*
 * Tests an author's role without regard to case and picks the name shown for it, which needs an
 * exact match.
 */
#include "openai/chatgpt/types/Author.hpp"

#include "util/Text.hpp"

namespace openai::chatgpt::types {

namespace {
bool hasRole(const std::optional<std::string>& role, std::string_view wanted) {
    return role && util::text::equalsIgnoreCase(*role, wanted);
}
}  // namespace

bool Author::isUser() const { return hasRole(role, ROLE_USER); }
bool Author::isAssistant() const { return hasRole(role, ROLE_ASSISTANT); }
bool Author::isSystem() const { return hasRole(role, ROLE_SYSTEM); }
bool Author::isTool() const { return hasRole(role, ROLE_TOOL); }

std::string Author::displayName() const {
    // An absent role equals none of these, and case counts here: "User" passes isUser() but shows
    // as "Unknown role: User".
    if (role == ROLE_USER) return "You";
    if (role == ROLE_ASSISTANT) return "ChatGPT";
    if (role == ROLE_SYSTEM) return "System";
    if (role == ROLE_TOOL) return "ChatGPT";
    return "Unknown role: " + role.value_or("null");
}

}  // namespace openai::chatgpt::types
