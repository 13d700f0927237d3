#pragma once

#include <string>

#include "openai/chatgpt/types/Message.hpp"

namespace scrollwick::rendering {

// The long fixed texts of message rendering.
class Messages {
public:
    Messages() = delete;

    // The inline notice for a message that no renderer knows how to handle: one line of
    // text and a block quote naming the message's kind, without a final line break.
    static std::string unexpectedMessageType_markdown(const openai::chatgpt::types::Message& message);
};

}  // namespace scrollwick::rendering
