#pragma once

#include <functional>
#include <optional>
#include <string>

#include "openai/chatgpt/types/Conversation.hpp"
#include "openai/chatgpt/types/Message.hpp"

namespace scrollwick::lib {
class CmdKeep;
}

namespace scrollwick::rendering {

// Turns messages that pass its acceptance test into Markdown, into nothing, or declines.
class Renderer {
public:
    using Message = openai::chatgpt::types::Message;
    using Conversation = openai::chatgpt::types::Conversation;
    using Predicate = std::function<bool(const Message&)>;

    // The outcome of rendering one message: the Markdown to write, or nothing (SKIP).
    class Result {
    public:
        // Handled, and nothing is written for the message.
        static const Result SKIP;

        static std::optional<Result> of(std::string markdown);

        const std::optional<std::string>& markdown() const { return _markdown; }

    private:
        Result() = default;
        explicit Result(std::string markdown) : _markdown(std::move(markdown)) {}

        std::optional<std::string> _markdown;
    };

    virtual ~Renderer() = default;
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    bool mightRender(const Message& message) const { return _predicate(message); }

    // An empty result declines: the next renderer that accepts the message is asked. The
    // options are handed along and never read.
    virtual std::optional<Result> render(const Message& message, const Conversation& conversation,
                                         const lib::CmdKeep& options) const = 0;

protected:
    explicit Renderer(Predicate predicate) : _predicate(std::move(predicate)) {}

private:
    Predicate _predicate;
};

inline const Renderer::Result Renderer::Result::SKIP{};

inline std::optional<Renderer::Result> Renderer::Result::of(std::string markdown) {
    return Result(std::move(markdown));
}

}  // namespace scrollwick::rendering
