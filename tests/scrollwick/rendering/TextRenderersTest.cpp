/*
 * Checks the Markdown that the user, assistant and tool text renderers make of a message. The
 * tables pair the fields of a message with the expected outcome, and expectRenders builds the
 * message, asks mightRender and then compares what render returns. An absent expected value means
 * that the message is accepted but shows nothing, which differs both from empty Markdown and from
 * a renderer that declines. Refusals and exceptions do not fit that path, so they are checked by
 * calling mightRender or render directly.
 */
#include "scrollwick/rendering/AssistantTextRenderer.hpp"
#include "scrollwick/rendering/ToolTextRenderer.hpp"
#include "scrollwick/rendering/UserTextRenderer.hpp"

#include <gtest/gtest.h>

#include "RenderingFixtures.hpp"
#include "util/Exceptions.hpp"

using namespace renderingtest;
using scrollwick::rendering::AssistantTextRenderer;
using scrollwick::rendering::Renderer;
using scrollwick::rendering::ToolTextRenderer;
using scrollwick::rendering::UserTextRenderer;

namespace {

// Leads the expected heading line when the assistant addresses "bio".
const std::string BRAIN = "\xF0\x9F\xA7\xA0";
// Leads the expected heading line for the text of the tool "a8km123".
const std::string THINKING = "\xF0\x9F\xA4\x94";

// One table row. The fields are turned into a message only inside expectRenders, so a row names
// just what differs from the defaults of Fields.
struct Case {
    Fields fields;
    std::optional<std::string> expected;  // absent: SKIP
};

// Every case must be accepted, rendered, and give the expected outcome; none declines.
void expectRenders(const Renderer& renderer, const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        Message m = message(c.fields);
        // Adds the expected text to any failure message of this row, because the assertions below
        // share the same source lines for all rows.
        SCOPED_TRACE(c.expected.value_or("SKIP"));
        // A failed ASSERT leaves expectRenders and drops the remaining rows, but the calling test
        // goes on after the call.
        ASSERT_TRUE(renderer.mightRender(m));
        std::optional<Renderer::Result> result = renderer.render(m, conversation(), options());
        // The outer optional is empty when the renderer declines. It must be checked before the
        // result is dereferenced below.
        ASSERT_TRUE(result);
        // Both sides keep "nothing" apart from "": a row that expects std::nullopt fails on empty
        // Markdown, and the other way round.
        EXPECT_EQ(result->markdown(), c.expected);
    }
}

// Makes one JSON string per argument, in order. The strings are taken by value so that each can be
// moved into its part.
std::vector<JsonValue> texts(std::vector<std::string> strings) {
    std::vector<JsonValue> parts;
    for (auto& s : strings) parts.push_back(str(std::move(s)));
    return parts;
}

}  // namespace

// The role is matched without regard to case, as the "USER" row shows. In that row the parts " a
// ", "" and "b\n" give two quoted lines: outer spaces and the final newline go, and the empty part
// leaves no line of its own. Headings inside a quote keep their level, unlike those of the
// assistant.
TEST(UserTextRendererTest, QuotesTheWholeText) {
    expectRenders(
        UserTextRenderer(),
        {
            {{.role = "user", .contentType = "text"}, ""},  // no parts: empty text, not SKIP
            {{.role = "user", .contentType = "text", .parts = texts({"first\nsecond"})}, "> first\n> second"},
            {{.role = "USER", .contentType = "text", .parts = texts({" a ", "", "b\n"})}, "> a\n> b"},
            {{.role = "user", .contentType = "text", .parts = texts({"# not demoted"})}, "> # not demoted"},
        });
    // The content type, unlike the role, must match in case.
    EXPECT_FALSE(UserTextRenderer().mightRender(message({.role = "user", .contentType = "Text"})));
}

// The recipient decides the form: the image tool's prompt is skipped, text for "bio" becomes a
// quoted memory note, and the rest is shown with its headings one level lower. Both heading styles
// are covered: "# Plan" becomes "## Plan", and a "===" underline becomes "---". The same row
// expects CRLF to turn into LF, and the last row expects trailing newlines to go.
TEST(AssistantTextRendererTest, ByRecipient) {
    expectRenders(
        AssistantTextRenderer(),
        {
            {{.role = "assistant",
              .contentType = "text",
              .parts = texts({"draw a cat"}),
              .recipient = "dalle.text2im"},
             std::nullopt},
            // The recipient tests are exact, unlike the acceptance test's.
            {{.role = "assistant",
              .contentType = "text",
              .parts = texts({"# Cat"}),
              .recipient = "DALLE.TEXT2IM"},
             "## Cat"},
            {{.role = "assistant", .contentType = "text", .parts = texts({"likes tea"}), .recipient = "bio"},
             BRAIN + " *Updating my memory...*\n> likes tea"},
            {{.role = "assistant", .contentType = "text", .parts = texts({"# Plan\r\n\r\nText\nSub\n==="})},
             "## Plan\n\nText\nSub\n---"},
            {{.role = "Assistant",
              .contentType = "text",
              .parts = texts({"no headings\n\n"}),
              .recipient = "all"},
             "no headings"},
        });
}

// Rows come in near pairs that differ in one detail, to pin down where skipping ends. A JSON
// object from "python" is skipped but an array is fenced; the "bio" notice is skipped only with
// its exact full stop and the exact lower-case name. The row with backticks in its text expects
// the fence to stay at three backticks.
TEST(ToolTextRendererTest, SkipsWhatSaysNothingAndFencesTheRest) {
    expectRenders(
        ToolTextRenderer(),
        {
            {{.role = "tool", .name = "python", .contentType = "text", .recipient = "assistant"},
             std::nullopt},
            {{.role = "tool",
              .name = "python",
              .contentType = "text",
              .parts = texts({"\xE3\x80\x80"}),
              .recipient = "all"},
             std::nullopt},  // an ideographic space is white space too
            {{.role = "tool",
              .name = "python",
              .contentType = "text",
              .parts = texts({"{\"ok\": true}"}),
              .recipient = "all"},
             std::nullopt},
            {{.role = "tool",
              .name = "python",
              .contentType = "text",
              .parts = texts({"[1, 2]"}),
              .recipient = "all"},
             "```\n[1, 2]\n```"},
            {{.role = "tool",
              .name = "bio",
              .contentType = "text",
              .parts = texts({"Model set context updated."}),
              .recipient = "assistant"},
             std::nullopt},
            {{.role = "tool",
              .name = "bio",
              .contentType = "text",
              .parts = texts({"Model set context updated!"}),
              .recipient = "assistant"},
             "```\nModel set context updated!\n```"},
            {{.role = "tool",
              .name = "BIO",
              .contentType = "text",
              .parts = texts({"Model set context updated."}),
              .recipient = "assistant"},
             "```\nModel set context updated.\n```"},
            {{.role = "tool",
              .name = "dalle.text2im",
              .contentType = "text",
              .parts = texts({"done"}),
              .recipient = "All"},
             std::nullopt},
            {{.role = "tool",
              .name = "a8km123",
              .contentType = "text",
              .parts = texts({"think"}),
              .recipient = "assistant"},
             THINKING + " *Reasoning...*\n> think"},
            {{.role = "tool",
              .contentType = "text",
              .parts = texts({"out\n```\nmore"}),
              .recipient = "assistant"},
             "```\nout\n```\nmore\n```"},
            {{.role = "tool", .contentType = "text", .parts = texts({"\xC2\xA0"}), .recipient = "all"},
             "```\n\xC2\xA0\n```"},  // a no-break space is no white space
        });
}

// The tool renderer ignores case in role and recipient, but needs a recipient: both a missing one
// and "user" are refused.
TEST(TextRenderers, AcceptOnlyTheirMessages) {
    ToolTextRenderer tool;
    EXPECT_TRUE(tool.mightRender(message({.role = "TOOL", .contentType = "text", .recipient = "ASSISTANT"})));
    EXPECT_FALSE(tool.mightRender(message({.role = "tool", .contentType = "text"})));
    EXPECT_FALSE(tool.mightRender(message({.role = "tool", .contentType = "text", .recipient = "user"})));
    EXPECT_FALSE(AssistantTextRenderer().mightRender(message({.role = "tool", .contentType = "text"})));
    // A message without an author or content raises an error instead of counting as refused.
    EXPECT_THROW(UserTextRenderer().mightRender(message({.withAuthor = false})), util::MissingValueError);
    EXPECT_THROW(UserTextRenderer().mightRender(message({.role = "user", .withContent = false})),
                 util::MissingValueError);
}

// The first part is a proper string, so a renderer that looked only at the first part would pass
// over the number and fail this test.
TEST(TextRenderers, RaiseOnALaterPartThatIsNoString) {
    std::vector<JsonValue> parts = {str("word"), num(3)};
    UserTextRenderer user;
    AssistantTextRenderer assistant;
    ToolTextRenderer tool;
    // The element type is spelled out because the three addresses have different types, from which
    // no common list type can be deduced. The pointers refer to the locals above.
    for (const Renderer* renderer : std::initializer_list<const Renderer*>{&user, &assistant, &tool}) {
        // One message with the role "user" serves all three renderers, since render is called here
        // without asking mightRender first.
        Message m = message({.role = "user", .contentType = "text", .parts = parts, .recipient = "all"});
        EXPECT_THROW(renderer->render(m, conversation(), options()), util::TypeError);
    }
}
