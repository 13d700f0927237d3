#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "openai/chatgpt/types/Message.hpp"

namespace openai::chatgpt::types {

// Messages packed into one text, every field kept exactly: a run keeps the shown branch of
// each conversation so until its note is written, at little more than the size of the
// texts themselves.
class PackedMessages {
public:
    static std::string pack(const std::vector<const Message*>& messages);
    // Throws std::invalid_argument for a text that pack() did not make.
    static std::vector<Message> unpack(std::string_view packed);
};

}  // namespace openai::chatgpt::types
