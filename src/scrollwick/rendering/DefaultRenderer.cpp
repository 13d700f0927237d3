/*
 * Answers every message with a skip or a notice and keeps one example per unhandled message type.
 * render() leads through unexpected() to record(), which stores into the thread's active Recording
 * or, without one, into the shared UNEXPECTED. Held records reach that registry later through
 * replay(), and add() lets the first example of a type win, so the order of replays decides which
 * one stays.
 */
#include "scrollwick/rendering/DefaultRenderer.hpp"

#include <algorithm>

#include "scrollwick/rendering/Messages.hpp"

namespace scrollwick::rendering {

DefaultRenderer::Registry DefaultRenderer::UNEXPECTED;

DefaultRenderer::DefaultRenderer()
    : Renderer([](const Message&) { return true; }), _ignore([](const Message&) { return false; }) {}

void DefaultRenderer::ignore(Predicate rule) {
    // Each call wraps the rules so far in a new predicate: after rules A and B the test is (false
    // || A) || B, so B is not asked once A holds.
    _ignore = [previous = std::move(_ignore), rule = std::move(rule)](const Message& message) {
        return previous(message) || rule(message);
    };
}

std::optional<Renderer::Result>
DefaultRenderer::render(const Message& message, const Conversation& conversation, const lib::CmdKeep&) const {
    // SKIP counts as handled; an empty optional would decline instead.
    if (_ignore(message)) return Result::SKIP;
    return Result::of(unexpected(message, conversation));
}

std::string DefaultRenderer::unexpected(const Message& message, const Conversation& conversation) {
    record(message, conversation);
    return Messages::unexpectedMessageType_markdown(message);
}

void DefaultRenderer::record(const Message& message, const Conversation& conversation) {
    MessageType type = message.messageType();
    if (Recording* recording = Recording::active()) {
        // Only the first of a type can count. The registry itself is the run thread's to
        // read: replay() leaves out the types it knows.
        Records& records = recording->kept();
        const bool seen = std::any_of(records.begin(), records.end(),
                                      [&type](const auto& record) { return record.first == type; });
        if (seen) return;
        Message example = message;
        example.setConversationId(conversation.conversation_id);
        records.emplace_back(std::move(type), std::move(example));
        return;
    }
    // Checked here to spare copying the message for a known type; add() checks again because
    // replay() calls it directly.
    if (UNEXPECTED.count(type) != 0) return;
    Message example = message;
    example.setConversationId(conversation.conversation_id);
    add(std::move(type), std::move(example));
}

void DefaultRenderer::add(MessageType type, Message example) {
    if (UNEXPECTED.find(type) == UNEXPECTED.end()) UNEXPECTED.emplace(std::move(type), std::move(example));
}

const DefaultRenderer::Registry& DefaultRenderer::unhandledMessageTypes() { return UNEXPECTED; }

void DefaultRenderer::replay(Records&& records) {
    for (auto& [type, example] : records) add(std::move(type), std::move(example));
}

}  // namespace scrollwick::rendering
