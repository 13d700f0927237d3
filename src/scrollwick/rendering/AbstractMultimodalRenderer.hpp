#pragma once

#include <string>
#include <string_view>

#include "openai/chatgpt/types/MultiModalPart.hpp"
#include "scrollwick/rendering/Renderer.hpp"

namespace scrollwick::rendering {

// The common ground of the renderers of multimodal messages: how an image is described
// and the note that exports hold no images.
class AbstractMultimodalRenderer : public Renderer {
public:
    // The "#,###" pattern of en-US: the nearest whole number (a half to the even
    // neighbour), digits grouped in threes by ",".
    class NumberFormat {
    public:
        std::string format(double value) const;
    };

    static constexpr NumberFormat FMT{};

    // "1,234,567 byte, 800x600 pixel image". Raises util::MissingValueError when a size
    // value is absent and util::TypeError when it is not a number.
    static std::string describeImage(const openai::chatgpt::types::MultiModalPart& part);

    // The note with the conversation's link, ending with a line break.
    static std::string cannotDisplayImagesMessage(const Conversation& conversation);

protected:
    using Renderer::Renderer;

    // Text, voice and, when describesUploads, uploaded images, part by part; SKIP when no
    // part gives anything. voiceLabel names how the voice came ("voice input").
    std::optional<Result> renderParts(const Message& message, const Conversation& conversation,
                                      bool describesUploads, std::string_view voiceLabel) const;
};

}  // namespace scrollwick::rendering
