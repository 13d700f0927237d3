#include "scrollwick/rendering/DefaultRenderer.hpp"

#include "scrollwick/rendering/Messages.hpp"

namespace scrollwick::rendering {

DefaultRenderer::Registry DefaultRenderer::UNEXPECTED;

DefaultRenderer::DefaultRenderer()
    : Renderer([](const Message&) { return true; }), _ignore([](const Message&) { return false; }) {}

void DefaultRenderer::ignore(Predicate rule) {
    _ignore = [previous = std::move(_ignore), rule = std::move(rule)](const Message& message) {
        return previous(message) || rule(message);
    };
}

std::optional<Renderer::Result>
DefaultRenderer::render(const Message& message, const Conversation& conversation, const lib::CmdKeep&) const {
    if (_ignore(message)) return Result::SKIP;
    return Result::of(unexpected(message, conversation));
}

std::string DefaultRenderer::unexpected(const Message& message, const Conversation& conversation) const {
    openai::chatgpt::types::MessageType type = message.messageType();
    if (UNEXPECTED.find(type) == UNEXPECTED.end()) {
        Message example = message;
        example.setConversationId(conversation.conversation_id);
        UNEXPECTED.emplace(std::move(type), std::move(example));
    }
    return Messages::unexpectedMessageType_markdown(message);
}

const DefaultRenderer::Registry& DefaultRenderer::unhandledMessageTypes() { return UNEXPECTED; }

}  // namespace scrollwick::rendering
