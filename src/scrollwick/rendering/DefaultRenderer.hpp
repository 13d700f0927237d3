#pragma once

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "openai/chatgpt/types/MessageType.hpp"
#include "scrollwick/rendering/Renderer.hpp"
#include "util/ThreadCapture.hpp"

namespace scrollwick::rendering {

// The last renderer: accepts every message. It drops messages that one of its ignore rules
// holds for, and writes a notice for every other message, remembering the first message
// of each unhandled message type for the end-of-run report.
class DefaultRenderer : public Renderer {
public:
    using MessageType = openai::chatgpt::types::MessageType;
    using Registry = std::unordered_map<MessageType, Message>;
    using Records = std::vector<std::pair<MessageType, Message>>;

    DefaultRenderer();

    std::optional<Result> render(const Message& message, const Conversation& conversation,
                                 const lib::CmdKeep& options) const override;

    // Adds a rule, tested after the rules added before it.
    void ignore(Predicate rule);

    // The notice for the message; records the message in the process-wide registry.
    static std::string unexpected(const Message& message, const Conversation& conversation);

    // Adds the message, stamped with its conversation's id, as the example of its type
    // unless the type is known already. While a Recording is active on this thread the
    // record waits in it instead.
    static void record(const Message& message, const Conversation& conversation);

    // The first message of each unhandled type met since the program started, each
    // carrying the id of its conversation.
    static const Registry& unhandledMessageTypes();

    // Keeps this thread's records while it lives, for a note made ahead of its turn; when
    // the turn comes, replay() adds them as if they had been made then.
    using Recording = util::ThreadCapture<DefaultRenderer, Records>;
    static void replay(Records&& records);

private:
    static void add(MessageType type, Message example);

    static Registry UNEXPECTED;

    Predicate _ignore;
};

}  // namespace scrollwick::rendering
