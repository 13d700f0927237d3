/*
 * Runs the user, assistant and DALL-E renderers on hand-built multimodal messages and compares the
 * markdown and the standard error they produce. Most cases pass through one helper, which requires
 * a present result; that result may still hold no markdown, which means the message is skipped. A
 * renderer that returns no result at all declines the message instead, and this is tested apart.
 * Number format and image description are checked on their own first, since the expected texts of
 * the renderers build on them.
 */
#include "scrollwick/rendering/AbstractMultimodalRenderer.hpp"
#include "scrollwick/rendering/AssistantMultimodalRenderer.hpp"
#include "scrollwick/rendering/DalleMultimodalRenderer.hpp"
#include "scrollwick/rendering/UserMultimodalRenderer.hpp"

#include <gtest/gtest.h>

#include "RenderingFixtures.hpp"
#include "util/Exceptions.hpp"

using namespace renderingtest;
using scrollwick::rendering::AbstractMultimodalRenderer;
using scrollwick::rendering::AssistantMultimodalRenderer;
using scrollwick::rendering::DalleMultimodalRenderer;
using scrollwick::rendering::Renderer;
using scrollwick::rendering::UserMultimodalRenderer;

namespace {

const std::string VOICE_IN = "\xF0\x9F\x97\xA3 *(via voice input)*\n\n";
const std::string VOICE_OUT = "\xF0\x9F\x97\xA3 *(via voice output)*\n\n";
const std::string PALETTE = "\xF0\x9F\x8E\xA8";

struct Case {
    std::vector<JsonValue> parts;
    std::optional<std::string> expected;  // absent: SKIP
    // The empty default is compared too, so a case that names no errors also asserts that nothing
    // was printed.
    std::string errors = "";              // standard error
};

void expectRenders(const Renderer& renderer, std::string_view role, std::optional<std::string> name,
                   const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        Message m = message(
            {.role = std::string(role), .name = name, .contentType = "multimodal_text", .parts = c.parts});
        // Names the failing case by its expected text, as all cases share the assertions below.
        SCOPED_TRACE(c.expected.value_or("SKIP"));
        ASSERT_TRUE(renderer.mightRender(m));
        testing::internal::CaptureStderr();
        std::optional<Renderer::Result> result = renderer.render(m, conversation(), options());
        // The captured text is fetched before the next assertion can leave the function; otherwise
        // the capture would still be running when another one starts.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.errors);
        ASSERT_TRUE(result);
        // Both sides are optional, so a skipped message matches only an absent expectation and
        // never an empty string.
        EXPECT_EQ(result->markdown(), c.expected);
    }
}

JsonValue transcription(JsonValue text) { return kind("audio_transcription", {{"text", std::move(text)}}); }

// Builds an image part at three levels of detail: a "dalle" record with a prompt, an empty "dalle"
// record when the prompt is absent, and empty metadata when withDalle is false. The renderer words
// its sentence differently for each.
JsonValue created(std::optional<std::string> prompt, bool withDalle = true) {
    std::vector<std::pair<std::string, JsonValue>> dalle;
    if (prompt) dalle.push_back({"prompt", str(*prompt)});
    std::vector<std::pair<std::string, JsonValue>> metadata;
    if (withDalle) metadata.push_back({"dalle", object(std::move(dalle))});
    return image(2048, 1024, 1792, {{"metadata", object(std::move(metadata))}});
}

}  // namespace

TEST(ImageNumberFormat, RoundsHalfToEvenAndGroupsThousands) {
    const auto& fmt = AbstractMultimodalRenderer::FMT;
    // Halves go to the even neighbour: 1024.5 gives 1,024 but 1025.5 gives 1,026. Grouping comes
    // after rounding, so 999.5 becomes 1000 and gains a comma. In the last row the literal itself
    // is not exact: doubles of that size lie 16 apart, and the nearest one ends in 680.
    for (auto [value, text] : std::initializer_list<std::pair<double, const char*>>{
             {0, "0"},
             {7, "7"},
             {999, "999"},
             {1000, "1,000"},
             {1234567, "1,234,567"},
             {1000000, "1,000,000"},
             {1024.5, "1,024"},
             {1025.5, "1,026"},
             {999.5, "1,000"},
             {0.5, "0"},
             {1.5, "2"},
             {2.4999, "2"},
             {-1234.5, "-1,234"},
             {-3, "-3"},
             {1e20, "100,000,000,000,000,000,000"},
             {123456789012345678.0, "123,456,789,012,345,680"},
         }) {
        EXPECT_EQ(fmt.format(value), text) << value;
    }
}

TEST(ImageDescription, NeedsThreeNumbers) {
    using openai::chatgpt::types::MultiModalPart;
    EXPECT_EQ(AbstractMultimodalRenderer::describeImage(MultiModalPart(image(1234567, 800, 600))),
              "1,234,567 byte, 800x600 pixel image");
    // A part that is plain text has no numbers to read and counts as missing values, as does a
    // height without a value. A width given as the string "2" is present but of the wrong type, so
    // it raises the other error.
    EXPECT_THROW(AbstractMultimodalRenderer::describeImage(MultiModalPart(str("text"))),
                 util::MissingValueError);
    EXPECT_THROW(AbstractMultimodalRenderer::describeImage(MultiModalPart(
                     object({{"size_bytes", num(1)}, {"width", num(2)}, {"height", JsonValue()}}))),
                 util::MissingValueError);
    EXPECT_THROW(AbstractMultimodalRenderer::describeImage(MultiModalPart(
                     object({{"size_bytes", num(1)}, {"width", str("2")}, {"height", num(3)}}))),
                 util::TypeError);
    EXPECT_EQ(AbstractMultimodalRenderer::cannotDisplayImagesMessage(conversation()), NOTE_CONV_1);
}

TEST(UserMultimodalRendererTest, TextImagesAndVoice) {
    // A newline is put before a part only when text has been written already. An audio pointer
    // before the transcription thus adds nothing, while one after it leaves "hello there" with a
    // trailing newline; an unknown part after "a" does the same. A transcription whose text is not
    // a string writes nothing, so alone it makes the message a skip.
    expectRenders(
        UserMultimodalRenderer(), "user", std::nullopt,
        {
            {{str("Look at this"), image(1234567, 800, 600)},
             "> Look at this\n> *You uploaded a 1,234,567 byte, 800x600 pixel image.*\n" + NOTE_CONV_1},
            // The note follows the first image only.
            {{image(1, 2, 3), image(4, 5, 6)},
             "> *You uploaded a 1 byte, 2x3 pixel image.*\n" + NOTE_CONV_1 +
                 "\n> *You uploaded a 4 byte, 5x6 pixel image.*\n"},
            {{kind("audio_asset_pointer"), transcription(str("hello there"))}, VOICE_IN + "hello there"},
            {{transcription(str("hello there")), kind("audio_asset_pointer")}, VOICE_IN + "hello there\n"},
            {{transcription(num(5))}, std::nullopt},
            {{transcription(JsonValue())}, std::nullopt},
            {{kind("real_time_user_audio_video_asset_pointer")}, std::nullopt},
            {{str(""), str("b")}, "> b"},  // an empty string quotes to nothing
            {{kind("sticker")}, std::nullopt, "\nIgnoring unknown multipart content type [sticker]\n"},
            {{object({{"size", num(1)}})},
             std::nullopt,
             "\nIgnoring unknown multipart content type [null]\n"},
            {{str("a"), kind("IMAGE_ASSET_POINTER")},
             "> a\n",
             "\nIgnoring unknown multipart content type [IMAGE_ASSET_POINTER]\n"},
            {{}, std::nullopt},
        });
}

TEST(AssistantMultimodalRendererTest, TextAndVoiceButNoImages) {
    // The image part is treated as an unknown kind here: it is reported on standard error and,
    // being alone, leaves the message skipped. Text is quoted line by line, so each line gets its
    // own mark.
    expectRenders(AssistantMultimodalRenderer(), "assistant", std::nullopt,
                  {
                      {{image(1, 2, 3)},
                       std::nullopt,
                       "\nIgnoring unknown multipart content type [image_asset_pointer]\n"},
                      {{kind("audio_asset_pointer"), transcription(str("Sure."))}, VOICE_OUT + "Sure."},
                      {{str("line one\nline two")}, "> line one\n> line two"},
                  });
}

TEST(DalleMultimodalRendererTest, DescribesEveryCreatedImage) {
    const std::string described = " created a 2,048 byte, 1,024x1,792 pixel image";
    // The "dalle" record decides the name, not the prompt: an empty record still gives "DALL-E",
    // while absent, empty or null metadata gives "ChatGPT". The note about the original chat comes
    // once, after the last image, whereas the user renderer puts it after the first. A quoted
    // prompt is followed by a blank line, which ends the quote before the next sentence.
    expectRenders(
        DalleMultimodalRenderer(), "tool", "dalle.text2im",
        {
            {{created("a red fox\nin snow")},
             PALETTE + " DALL-E" + described + " using the prompt:\n> a red fox\n> in snow\n\n" +
                 NOTE_CONV_1},
            {{image(2048, 1024, 1792), created("owl")},
             PALETTE + " ChatGPT" + described + ".\n" + PALETTE + " DALL-E" + described +
                 " using the prompt:\n> owl\n\n" + NOTE_CONV_1},
            {{created("owl"), created(std::nullopt)},
             PALETTE + " DALL-E" + described + " using the prompt:\n> owl\n\n" + PALETTE + " DALL-E" +
                 described + ".\n" + NOTE_CONV_1},
            {{created(std::nullopt, false)}, PALETTE + " ChatGPT" + described + ".\n" + NOTE_CONV_1},
            {{image(2048, 1024, 1792, {{"metadata", JsonValue()}})},
             PALETTE + " ChatGPT" + described + ".\n" + NOTE_CONV_1},
        });

    // The shared helper cannot check this message, because it insists on a present result.
    Message empty = message({.role = "tool",
                             .name = "dalle.text2im",
                             .contentType = "multimodal_text",
                             .parts = std::vector<JsonValue>{}});
    EXPECT_FALSE(DalleMultimodalRenderer().render(empty, conversation(), options()));  // declines
}

TEST(MultimodalRenderers, RaiseOnPartsTheyCannotRead) {
    DalleMultimodalRenderer dalle;
    auto render = [&](std::vector<JsonValue> parts) {
        Message m = message(
            {.role = "tool", .name = "dalle.text2im", .contentType = "multimodal_text", .parts = parts});
        return dalle.render(m, conversation(), options());
    };
    // Plain text is an error for this renderer, although the user renderer quotes it.
    EXPECT_THROW(render({str("just text")}), util::MissingValueError);
    EXPECT_THROW(render({object({{"content_type", str("image_asset_pointer")}})}), util::MissingValueError);
    // The next three calls put a value of the wrong type one level deeper each time: the metadata,
    // its "dalle" record, then the prompt.
    EXPECT_THROW(render({image(1, 2, 3, {{"metadata", str("x")}})}), util::TypeError);
    EXPECT_THROW(render({image(1, 2, 3, {{"metadata", object({{"dalle", num(1)}})}})}), util::TypeError);
    EXPECT_THROW(render({image(1, 2, 3, {{"metadata", object({{"dalle", object({{"prompt", num(1)}})}})}})}),
                 util::TypeError);

    UserMultimodalRenderer user;
    // The parts list is absent here, which raises an error; a list that is present but empty is
    // skipped by the same renderer.
    Message noParts = message({.role = "user", .contentType = "multimodal_text"});
    EXPECT_THROW(user.render(noParts, conversation(), options()), util::Error);
    Message numberPart =
        message({.role = "user", .contentType = "multimodal_text", .parts = std::vector{num(1)}});
    EXPECT_THROW(user.render(numberPart, conversation(), options()), util::TypeError);
    Message badImage =
        message({.role = "user",
                 .contentType = "multimodal_text",
                 .parts = std::vector{object({{"content_type", str("image_asset_pointer")}})}});
    EXPECT_THROW(user.render(badImage, conversation(), options()), util::MissingValueError);
}
