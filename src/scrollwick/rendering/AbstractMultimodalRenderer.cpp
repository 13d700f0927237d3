/*
 * Turns the parts of a multimodal message into Markdown, in the order of the message. renderParts
 * quotes text, labels transcribed voice and hands uploaded images to describeImage, which fetches
 * three numbers through imageNumber and formats them with NumberFormat. That formatting rounds
 * first, then gets plain digits from wholeDigits, then groups them. No state outlives a call. An
 * image with a missing or wrong number ends the rendering of the whole message with an exception,
 * while a part of unknown type only causes a warning.
 */
#include "scrollwick/rendering/AbstractMultimodalRenderer.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>

#include "scrollwick/rendering/MessageTests.hpp"
#include "util/Emoji.hpp"
#include "util/Exceptions.hpp"
#include "util/Markdown.hpp"
#include "util/Warnings.hpp"

namespace scrollwick::rendering {

using openai::chatgpt::types::JsonValue;
using openai::chatgpt::types::MultiModalPart;

namespace {

// Splits off the fraction and compares it with one half; on a tie the parity of the floor decides.
// So 2.5 has the even floor 2 and stays 2, while 3.5 has the odd floor 3 and becomes 4. format()
// passes magnitudes only, so the sign plays no part here.
double roundHalfEven(double value) {
    double floor = std::floor(value);
    double fraction = value - floor;
    if (fraction > 0.5) return floor + 1;
    if (fraction < 0.5) return floor;
    return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}

// The decimal digits of a whole number; beyond the exactly printable range, the shortest
// digits that identify the number, padded with zeros.
std::string wholeDigits(double whole) {
    // Below 1e15 a double holds each whole number exactly and the cast to long long cannot
    // overflow.
    if (whole < 1e15) return fmt::format("{}", static_cast<long long>(whole));
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, whole, std::chars_format::scientific);
    std::string_view text(buffer, error == std::errc() ? static_cast<std::size_t>(end - buffer) : 0);
    std::size_t exponentAt = text.find('e');
    if (exponentAt == std::string_view::npos) return std::string(text);
    std::string digits;
    for (char c : text.substr(0, exponentAt)) {
        if (c != '.') digits.push_back(c);
    }
    // The scientific form has one digit before the point, so exponent + 1 is the length of the
    // whole number. For 1.5e+20 the digits are "15" and the length is 21, so 19 zeros are
    // appended.
    int exponent = std::stoi(std::string(text.substr(exponentAt + 1)));
    if (exponent + 1 > static_cast<int>(digits.size())) digits.append(exponent + 1 - digits.size(), '0');
    return digits;
}

// Serves the warning text only, so it has an answer for a missing value and for kinds without a
// simple text form instead of throwing.
std::string describeValue(const JsonValue* value) {
    if (value == nullptr) return "null";
    switch (value->kind()) {
        case JsonValue::Kind::String:
            return value->asString();
        case JsonValue::Kind::Number:
            return fmt::format("{}", value->asNumber());
        case JsonValue::Kind::Boolean:
            return value->asBoolean() ? "true" : "false";
        default:
            return std::string(JsonValue::kindName(value->kind()));
    }
}

// Checks presence before kind, so the message tells a missing key from one with the wrong kind of
// value. An explicit JSON null that get() hands back as a value is reported as a wrong kind.
double imageNumber(const MultiModalPart& part, std::string_view key) {
    const JsonValue* value = part.get(key);
    if (value == nullptr) {
        throw util::MissingValueError(fmt::format("The image part has no \"{}\" value", key));
    }
    if (!value->isNumber()) {
        throw util::TypeError(fmt::format("The image part's \"{}\" value is a {}, not a number", key,
                                          JsonValue::kindName(value->kind())));
    }
    return value->asNumber();
}

}  // namespace

std::string AbstractMultimodalRenderer::NumberFormat::format(double value) const {
    // NaN and infinity have no digits to group and must leave before the rounding and the digit
    // conversion.
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-\u221E" : "\u221E";
    bool negative = value < 0;
    std::string digits = wholeDigits(roundHalfEven(std::fabs(value)));
    std::string out = negative ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before a digit when the count of digits still to come, this one included,
        // is a multiple of three. With 1234567 that holds at i = 1 (6 left) and i = 4 (3 left),
        // giving 1,234,567. The test i > 0 keeps 123 from starting with a comma.
        if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

std::string AbstractMultimodalRenderer::describeImage(const MultiModalPart& part) {
    std::string size = FMT.format(imageNumber(part, "size_bytes"));
    std::string width = FMT.format(imageNumber(part, "width"));
    std::string height = FMT.format(imageNumber(part, "height"));
    return fmt::format("{} byte, {}x{} pixel image", size, width, height);
}

std::string AbstractMultimodalRenderer::cannotDisplayImagesMessage(const Conversation& conversation) {
    return fmt::format(
        "{} *ChatGPT exports do not include images, but you can [view them in the original chat]({})*\n",
        util::Emoji::LIGHT_BULB, conversation.url());
}

std::optional<Renderer::Result> AbstractMultimodalRenderer::renderParts(const Message& message,
                                                                        const Conversation& conversation,
                                                                        bool describesUploads,
                                                                        std::string_view voiceLabel) const {
    std::string out;
    bool noteWritten = false;
    for (const MultiModalPart& part : contentOf(message).multiModalParts()) {
        // The separator comes before the part is looked at, even when it adds nothing.
        if (!out.empty()) out += "\n";
        if (part.isText()) {
            out += util::Markdown::blockQuote(*part.text());
        } else if (describesUploads && part.isImage()) {
            // With describesUploads false an image part does not get here and ends in the warning
            // branch below.
            out += fmt::format("> *You uploaded a {}.*\n", describeImage(part));
            // The note follows the first image only; later images of the same message get just
            // their description.
            if (!noteWritten) {
                out += cannotDisplayImagesMessage(conversation);
                noteWritten = true;
            }
        } else if (part.isAudioTranscription()) {
            const JsonValue* text = part.get("text");
            // A transcription without a string as its text is passed over silently, with no label
            // left standing alone.
            if (text != nullptr && text->isString()) {
                out += fmt::format("{} *(via {})*\n\n", util::Emoji::SPEAKING_HEAD, voiceLabel);
                out += text->asString();
            }
        } else if (part.isAudioAssetPointer() || part.isRealTimeUserAudioVideoAssetPointer()) {
            // The recording itself is not in the export.
        } else {
            util::Warnings::write("\nIgnoring unknown multipart content type [" +
                                  describeValue(part.get("content_type")) + "]\n");
        }
    }
    // SKIP marks the message as handled. An empty optional would pass it on to the later
    // renderers, down to the one that writes a notice for unknown messages.
    if (out.empty()) return Result::SKIP;
    return Result::of(std::move(out));
}

}  // namespace scrollwick::rendering
