#pragma once

#include <optional>
#include <string>
#include <vector>

#include "openai/chatgpt/types/Message.hpp"

namespace openai::chatgpt::types {

// One node of a conversation tree.
struct MappingEntry {
    std::optional<std::string> id;
    std::optional<Message> message;
    std::optional<std::string> parent;
    std::optional<std::vector<std::optional<std::string>>> children;
};

}  // namespace openai::chatgpt::types
