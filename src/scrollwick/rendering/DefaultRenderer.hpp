#pragma once

#include <string>
#include <unordered_map>

#include "openai/chatgpt/types/MessageType.hpp"
#include "scrollwick/rendering/Renderer.hpp"

namespace scrollwick::rendering {

// The last renderer: accepts every message. It drops messages that one of its ignore rules
// holds for, and writes a notice for every other message, remembering the first message
// of each unhandled message type for the end-of-run report.
class DefaultRenderer : public Renderer {
public:
    using Registry = std::unordered_map<openai::chatgpt::types::MessageType, Message>;

    DefaultRenderer();

    std::optional<Result> render(const Message& message, const Conversation& conversation,
                                 const lib::CmdKeep& options) const override;

    // Adds a rule, tested after the rules added before it.
    void ignore(Predicate rule);

    // The notice for the message; records it under its type unless that type is known.
    std::string unexpected(const Message& message, const Conversation& conversation) const;

    // The first message of each unhandled type met since the program started, each
    // carrying the id of its conversation.
    static const Registry& unhandledMessageTypes();

private:
    static Registry UNEXPECTED;

    Predicate _ignore;
};

}  // namespace scrollwick::rendering
