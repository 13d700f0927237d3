#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace openai::chatgpt::types {

struct Author {
    static constexpr std::string_view ROLE_ASSISTANT = "assistant";
    static constexpr std::string_view ROLE_USER = "user";
    static constexpr std::string_view ROLE_SYSTEM = "system";
    static constexpr std::string_view ROLE_TOOL = "tool";

    std::optional<std::string> role;
    std::optional<std::string> name;

    const std::optional<std::string>& rawName() const { return name; }

    // Role tests ignore letter case; an empty role passes none of them.
    bool isUser() const;
    bool isAssistant() const;
    bool isSystem() const;
    bool isTool() const;

    // The speaker shown in notes, by an exact match of the role.
    std::string displayName() const;

    bool operator==(const Author&) const = default;
};

}  // namespace openai::chatgpt::types
