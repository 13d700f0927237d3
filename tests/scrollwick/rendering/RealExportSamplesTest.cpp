/*
 * Feeds sample export files through the complete set of renderers and judges the outcome over
 * whole conversations. Messages without an author or from the system are left out before
 * rendering. A sample that cannot be opened skips its test instead of failing it.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "RenderingFixtures.hpp"
#include "openai/chatgpt/types/ConversationsReader.hpp"
#include "scrollwick/rendering/DefaultRenderer.hpp"
#include "scrollwick/rendering/Renderers.hpp"
#include "util/Exceptions.hpp"

using namespace renderingtest;
using scrollwick::rendering::DefaultRenderer;
using scrollwick::rendering::Renderers;

namespace {

std::vector<Conversation> readSample(const std::string& name) {
    std::ifstream in(std::string(SW_REALDATA_DIR) + "/" + name, std::ios::binary);
    // An unreadable file looks the same to the callers as one without conversations; both lead to
    // a skip.
    if (!in) return {};
    return openai::chatgpt::types::readConversations(in);
}

}  // namespace

TEST(RealExportSamples, CodeInterpreterChatRendersWithoutUnhandledMessages) {
    std::vector<Conversation> conversations = readSample("chatgpt2graph-code-interpreter.json");
    if (conversations.empty()) GTEST_SKIP() << "sample not available";
    Renderers renderers;
    for (const Conversation& conversation : conversations) {
        for (const Message& m : conversation.messages()) {
            if (!m.author || m.author->isSystem()) continue;
            std::optional<std::string> markdown = renderers.render(m, conversation, options());
            // Code and its output are left out of notes.
            if (m.content->isCode() || m.content->isExecutionOutput()) {
                EXPECT_EQ(markdown, std::nullopt);
            } else {
                EXPECT_TRUE(markdown && !markdown->empty()) << m.id.value_or("");
            }
        }
    }
    // The registry is static and may hold entries from other tests in the same process, so only
    // entries of this sample's conversation count.
    for (const auto& [type, message] : DefaultRenderer::unhandledMessageTypes()) {
        EXPECT_NE(message.conversationId, "966da5c4-5bb7-4e4d-ab6d-a7316b96266e") << type.toString();
    }
}

TEST(RealExportSamples, NewerUploadsWithoutSizeEndTheRendering) {
    std::vector<Conversation> conversations = readSample("pionxzh-exporter-fixtures.json");
    if (conversations.empty()) GTEST_SKIP() << "sample not available";
    Renderers renderers;
    std::size_t failures = 0;
    for (const Conversation& conversation : conversations) {
        for (const Message& m : conversation.messages()) {
            if (!m.author || m.author->isSystem()) continue;
            // The catch sits inside the loop, so a failing message does not keep the later ones
            // from being rendered. Other exceptions are not caught and fail the test.
            try {
                renderers.render(m, conversation, options());
            } catch (const util::MissingValueError&) {
                ++failures;  // an uploaded image without "size_bytes"
            }
        }
    }
    // An exact count also fails when a further message starts to raise this error.
    EXPECT_EQ(failures, 1u);
}
