/*
 * Tests what happens to a message no other renderer takes: the notice text, the registry of
 * unhandled types and the rules that suppress both. The fallback first asks its ignore rules; when
 * none holds, it returns the notice and records the message under its role, name and content type.
 * That registry is static and outlives each renderer, so the tests use content types of their own
 * to stay independent.
 */
#include "scrollwick/rendering/DefaultRenderer.hpp"
#include "scrollwick/rendering/Messages.hpp"
#include "scrollwick/rendering/Renderer.hpp"

#include <gtest/gtest.h>

#include "RenderingFixtures.hpp"
#include "util/Exceptions.hpp"

using namespace renderingtest;
using openai::chatgpt::types::MessageType;
using scrollwick::rendering::DefaultRenderer;
using scrollwick::rendering::Messages;
using scrollwick::rendering::Renderer;

namespace {

// Takes the fields as they appear in the notice, so a caller writes "null" for an absent one.
std::string notice(std::string_view role, std::string_view name, std::string_view recipient,
                   std::string_view type, std::string_view id) {
    return "\xF0\x9F\x92\xA3 **Scrollwick encountered a message it does not know how to handle:**\n"
           "> author role: `" +
           std::string(role) +
           "`\n"
           "> author name: `" +
           std::string(name) +
           "`\n"
           "> recipient: `" +
           std::string(recipient) +
           "`\n"
           "> content type: `" +
           std::string(type) +
           "`\n"
           "> message id: `" +
           std::string(id) +
           "`\n"
           "> [How can I fix this?](https://www.example.org/scrollwick#how-do-i-report-an-issue)";
}

}  // namespace

TEST(RendererResult, SkipHoldsNothingAndOfHoldsTheText) {
    EXPECT_FALSE(Renderer::Result::SKIP.markdown().has_value());
    // An empty text is still a result with markdown, unlike a skip, which has none.
    std::optional<Renderer::Result> result = Renderer::Result::of("");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->markdown(), std::optional<std::string>(""));
}

TEST(UnexpectedMessageNotice, NamesTheMessageKindInAQuote) {
    Message m =
        message({.role = "tool", .name = "python", .contentType = "odd", .recipient = "all", .id = "m-7"});
    EXPECT_EQ(Messages::unexpectedMessageType_markdown(m), notice("tool", "python", "all", "odd", "m-7"));
    // The author exists but has no role, so the fields read "null"; without an author record the
    // notice cannot be built and an error is raised.
    Message bare = message({.role = std::nullopt, .contentType = std::nullopt, .id = std::nullopt});
    EXPECT_EQ(Messages::unexpectedMessageType_markdown(bare), notice("null", "null", "null", "null", "null"));
    EXPECT_THROW(Messages::unexpectedMessageType_markdown(message({.withAuthor = false})),
                 util::MissingValueError);
}

TEST(DefaultRendererTest, RecordsTheFirstMessageOfEachUnhandledType) {
    DefaultRenderer fallback;
    Message first = message({.role = "user", .contentType = "kind-registry", .id = "first"});
    Message second = message({.role = "user", .contentType = "kind-registry", .id = "second"});
    Message other = message({.role = "user", .name = "", .contentType = "kind-registry", .id = "other"});

    // The first two messages share one type and differ only in id and conversation. Each gets a
    // notice with its own id, but only the first is kept in the registry.
    auto a = fallback.render(first, conversation("conv-a"), options());
    auto b = fallback.render(second, conversation("conv-b"), options());
    auto c = fallback.render(other, conversation(std::nullopt), options());
    EXPECT_EQ(a->markdown(), notice("user", "null", "null", "kind-registry", "first"));
    EXPECT_EQ(b->markdown(), notice("user", "null", "null", "kind-registry", "second"));
    EXPECT_EQ(c->markdown(), notice("user", "", "null", "kind-registry", "other"));
    EXPECT_FALSE(second.conversationId);  // the caller's message is left as it was

    const auto& registry = DefaultRenderer::unhandledMessageTypes();
    const Message& kept = registry.at(MessageType("user", std::nullopt, "kind-registry"));
    EXPECT_EQ(kept.id, "first");
    // The id comes from the conversation given to render, as the message itself carried none. It
    // is set on the stored entry only, not on the caller's message.
    EXPECT_EQ(kept.conversationId, "conv-a");
    // An empty name is another type than no name; a missing conversation id stays missing.
    const Message& keptOther = registry.at(MessageType("user", "", "kind-registry"));
    EXPECT_EQ(keptOther.id, "other");
    EXPECT_FALSE(keptOther.conversationId);
}

TEST(DefaultRendererTest, IgnoreRulesRunInOrderAndStopAtTheFirstThatHolds) {
    DefaultRenderer fallback;
    // Records which rules were consulted; the rules capture it by reference, so it has to live as
    // long as the renderer uses them.
    std::vector<int> asked;
    fallback.ignore([&](const Message& m) {
        asked.push_back(1);
        return m.id == "one";
    });
    fallback.ignore([&](const Message& m) {
        asked.push_back(2);
        return m.id == "two";
    });
    // The fallback accepts even a message without author and content.
    EXPECT_TRUE(fallback.mightRender(message({.withAuthor = false, .withContent = false})));

    auto skipped = fallback.render(message({.role = "x", .contentType = "kind-ignore", .id = "one"}),
                                   conversation(), options());
    EXPECT_FALSE(skipped->markdown());
    // The first rule held, so the second was not asked.
    EXPECT_EQ(asked, (std::vector<int>{1}));

    asked.clear();
    fallback.render(message({.role = "x", .contentType = "kind-ignore", .id = "two"}), conversation(),
                    options());
    // The first rule was asked and refused before the second one held.
    EXPECT_EQ(asked, (std::vector<int>{1, 2}));
    // An ignored message leaves no registry entry.
    EXPECT_EQ(DefaultRenderer::unhandledMessageTypes().count(MessageType("x", std::nullopt, "kind-ignore")),
              0u);
}
