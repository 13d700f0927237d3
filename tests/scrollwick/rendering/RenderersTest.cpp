/*
 * Sends messages through the whole chain of renderers and checks which one answers. The first
 * present result wins, even when it is a skip; a declined message moves on until the fallback
 * writes its notice and registers the type. Every call builds a new chain, but the registry of the
 * fallback is static, so entries persist between tests. Made-up author names such as "kind-lazy"
 * keep the registry checks apart.
 */
#include "scrollwick/rendering/Renderers.hpp"

#include <gtest/gtest.h>

#include "RenderingFixtures.hpp"
#include "scrollwick/rendering/DefaultRenderer.hpp"
#include "util/Exceptions.hpp"

using namespace renderingtest;
using openai::chatgpt::types::MessageType;
using scrollwick::rendering::DefaultRenderer;
using scrollwick::rendering::Renderers;

namespace {

// The key has no recipient, so messages that differ only in that field share one entry.
bool registered(std::optional<std::string> role, std::optional<std::string> name,
                std::optional<std::string> type) {
    return DefaultRenderer::unhandledMessageTypes().count(MessageType(role, name, type)) > 0;
}

std::optional<std::string> render(const Fields& fields) {
    return Renderers().render(message(fields), conversation(), options());
}

std::vector<JsonValue> text(std::string s) { return {str(std::move(s))}; }

const std::string NOTICE_START =
    "\xF0\x9F\x92\xA3 **Scrollwick encountered a message it does not know how to handle:**\n";

}  // namespace

TEST(RenderersTest, TheFirstAcceptingRendererDecides) {
    // The role is matched without regard to letter case, as is the recipient "All" further down.
    EXPECT_EQ(render({.role = "USER", .contentType = "text", .parts = text("hi")}), "> hi");
    EXPECT_EQ(render({.role = "user", .contentType = "multimodal_text", .parts = text("hi")}), "> hi");
    // Headings in an answer move down one level, so "# A" becomes "## A".
    EXPECT_EQ(render({.role = "assistant", .contentType = "text", .parts = text("# A")}), "## A");
    EXPECT_EQ(render({.role = "assistant", .contentType = "multimodal_text", .parts = text("b")}), "> b");
    EXPECT_EQ(render({.role = "tool",
                      .name = "python",
                      .contentType = "text",
                      .parts = text("1"),
                      .recipient = "All"}),
              "```\n1\n```");
    auto created = render({.role = "tool",
                           .name = "dalle.text2im",
                           .contentType = "multimodal_text",
                           .parts = std::vector{image(1, 2, 3)}});
    ASSERT_TRUE(created);
    // The first four bytes are one emoji in UTF-8, enough to tell the image renderer's answer from
    // the notice, which starts with another.
    EXPECT_EQ(created->substr(0, 4), "\xF0\x9F\x8E\xA8");
}

TEST(RenderersTest, UnknownKindsGetTheNoticeAndARegistryEntry) {
    // Unlike the role, the content type is matched exactly: "Text" is not "text", so the message
    // falls through.
    auto odd = render({.role = "user", .name = "kind-selection", .contentType = "Text", .parts = text("hi")});
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->substr(0, NOTICE_START.size()), NOTICE_START);
    EXPECT_TRUE(registered("user", "kind-selection", "Text"));

    // Tool text is rendered when addressed to "All", as the test above shows. Without a recipient,
    // or with "user", it ends in the notice.
    for (std::optional<std::string> recipient :
         {std::optional<std::string>(), std::optional<std::string>("user")}) {
        auto fallen = render({.role = "tool",
                              .name = "kind-recipient",
                              .contentType = "text",
                              .parts = text("x"),
                              .recipient = recipient});
        ASSERT_TRUE(fallen);
        EXPECT_EQ(fallen->substr(0, NOTICE_START.size()), NOTICE_START);
    }
    EXPECT_TRUE(registered("tool", "kind-recipient", "text"));

    // The image renderer declines a message without parts; the tool text renderer does not
    // take multimodal content, so the notice follows.
    auto declined = render({.role = "tool",
                            .name = "dalle.text2im",
                            .contentType = "multimodal_text",
                            .parts = std::vector<JsonValue>{}});
    ASSERT_TRUE(declined);
    EXPECT_EQ(declined->substr(0, NOTICE_START.size()), NOTICE_START);
    EXPECT_TRUE(registered("tool", "dalle.text2im", "multimodal_text"));
}

TEST(RenderersTest, IgnoreRulesWriteNothingAndRegisterNothing) {
    // The rows pair content types with various roles, including an absent one. Some have no parts,
    // which does not matter because the ignore rules apply before a notice is written.
    const std::vector<Fields> ignored = {
        {.role = "assistant", .name = "kind-ignored", .contentType = "code", .parts = text("x = 1")},
        {.role = "system", .name = "kind-ignored", .contentType = "text", .parts = text("be nice")},
        {.role = "tool", .name = "browser", .contentType = "system_error"},
        {.role = "user", .name = "kind-ignored", .contentType = "tether_quote"},
        {.role = std::nullopt, .name = "kind-ignored", .contentType = "tether_browsing_display"},
        {.role = "tool", .name = "kind-ignored", .contentType = "execution_output"},
        {.role = "tool", .name = "kind-ignored", .contentType = "system_error"},
    };
    for (const Fields& fields : ignored) {
        // An absent result alone could also come from a renderer that skips, so the registry is
        // checked as well.
        EXPECT_EQ(render(fields), std::nullopt) << *fields.contentType;
        EXPECT_FALSE(registered(fields.role, fields.name, fields.contentType)) << *fields.contentType;
    }
    EXPECT_FALSE(registered("tool", "browser", "system_error"));
}

TEST(RenderersTest, StopsAtTheFirstPresentResult) {
    // The multimodal renderer skips the message; no later renderer may see it.
    Fields skipped = {.role = "user",
                      .name = "kind-lazy",
                      .contentType = "multimodal_text",
                      .parts = std::vector{kind("audio_asset_pointer")}};
    EXPECT_EQ(render(skipped), std::nullopt);
    // An entry would prove that the fallback had seen the message after the skip.
    EXPECT_FALSE(registered("user", "kind-lazy", "multimodal_text"));

    // An image of the assistant is reported once, by the one renderer that looks at it.
    testing::internal::CaptureStderr();
    EXPECT_EQ(
        render({.role = "assistant", .contentType = "multimodal_text", .parts = std::vector{image(1, 2, 3)}}),
        std::nullopt);
    // The comparison covers the whole output, so a second renderer reporting the same image would
    // double the line and fail here.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "\nIgnoring unknown multipart content type [image_asset_pointer]\n");
}

TEST(RenderersTest, MissingRecordsRaiseMissingValueErrors) {
    // A missing author raises an error whatever else the message holds.
    EXPECT_THROW(render({.withAuthor = false}), util::MissingValueError);
    EXPECT_THROW(render({.role = "user", .withContent = false}), util::MissingValueError);
    // No acceptance test gets past its role test; the tether tests need the content.
    EXPECT_THROW(render({.role = "stranger", .withContent = false}), util::MissingValueError);
    // One readable part does not save the message: the boolean after "a" raises the error for the
    // whole of it.
    EXPECT_THROW(render({.role = "user",
                         .contentType = "text",
                         .parts = std::vector{str("a"), JsonValue::boolean(true)}}),
                 util::TypeError);
}
