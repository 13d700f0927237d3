/*
 * Holds the renderers in a fixed order and gives each message to the first that both accepts it
 * and does not decline. The specific renderers come first and the fallback, which accepts
 * everything, comes last. The fallback also carries the rules for messages that are dropped
 * without a notice. Exceptions from a renderer or its test are not caught here and end the call.
 */
#include "scrollwick/rendering/Renderers.hpp"

#include "openai/chatgpt/types/Content.hpp"
#include "scrollwick/rendering/AssistantMultimodalRenderer.hpp"
#include "scrollwick/rendering/AssistantTextRenderer.hpp"
#include "scrollwick/rendering/DalleMultimodalRenderer.hpp"
#include "scrollwick/rendering/DefaultRenderer.hpp"
#include "scrollwick/rendering/MessageTests.hpp"
#include "scrollwick/rendering/ToolTextRenderer.hpp"
#include "scrollwick/rendering/UserMultimodalRenderer.hpp"
#include "scrollwick/rendering/UserTextRenderer.hpp"

namespace scrollwick::rendering {

using openai::chatgpt::types::Content;
using Message = Renderer::Message;

Renderers::Renderers() {
    _renderers.push_back(std::make_unique<UserTextRenderer>());
    _renderers.push_back(std::make_unique<UserMultimodalRenderer>());
    _renderers.push_back(std::make_unique<AssistantTextRenderer>());
    _renderers.push_back(std::make_unique<AssistantMultimodalRenderer>());
    _renderers.push_back(std::make_unique<DalleMultimodalRenderer>());
    _renderers.push_back(std::make_unique<ToolTextRenderer>());

    // Its rules are added while it is still held by its own type, since ignore() is not part of
    // Renderer. They see only messages that the renderers above did not handle.
    auto fallback = std::make_unique<DefaultRenderer>();
    fallback->ignore([](const Message& m) {
        return roleIs(m, Role::Assistant) && contentTypeIs(m, Content::CONTENTTYPE_CODE);
    });
    fallback->ignore([](const Message& m) {
        return roleIs(m, Role::System) && contentTypeIs(m, Content::CONTENTTYPE_TEXT);
    });
    // The two tether content types are dropped whatever the author's role; only the system error
    // is tied to the browser tool.
    fallback->ignore([](const Message& m) {
        return (roleIs(m, Role::Tool) && nameIs(m, "browser") &&
                contentTypeIs(m, Content::CONTENTTYPE_SYSTEM_ERROR)) ||
               contentTypeIs(m, Content::CONTENTTYPE_TETHER_BROWSING_DISPLAY) ||
               contentTypeIs(m, Content::CONTENTTYPE_TETHER_QUOTE);
    });
    fallback->ignore([](const Message& m) {
        return roleIs(m, Role::Tool) && contentTypeIs(m, Content::CONTENTTYPE_EXECUTION_OUTPUT);
    });
    // Drops system errors of tools under any name, or with none.
    fallback->ignore([](const Message& m) {
        return roleIs(m, Role::Tool) && contentTypeIs(m, Content::CONTENTTYPE_SYSTEM_ERROR);
    });
    // Must stay last: a renderer added after it would never be asked.
    _renderers.push_back(std::move(fallback));
}

std::optional<std::string> Renderers::render(const Message& message,
                                             const Renderer::Conversation& conversation,
                                             const lib::CmdKeep& options) const {
    for (const auto& renderer : _renderers) {
        // The test only shows that a renderer may handle the message; render() can still decline.
        // A Dalle message without parts, for example, passes its test but moves on to the
        // renderers after it.
        if (!renderer->mightRender(message)) continue;
        std::optional<Renderer::Result> result = renderer->render(message, conversation, options);
        // Any result ends the search, SKIP included. SKIP carries no Markdown, so the caller
        // receives an empty optional and has nothing to write.
        if (result) return result->markdown();
    }
    // The last renderer accepts every message and never declines.
    return std::nullopt;
}

}  // namespace scrollwick::rendering
