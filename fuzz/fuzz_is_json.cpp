// The test for tool output that is a JSON object, on arbitrary text. Strict JSON is a part of
// the lenient syntax, so RapidJSON's verdict on strict objects is the reference.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include "FuzzCheck.hpp"
#include "JsonDepth.hpp"
#include "util/Json.hpp"
#include "util/Text.hpp"

namespace {

using fuzz::require;

// Whether the text is one strict JSON object, with only JSON white space after it, nested no
// deeper than the limit.
bool isStrictObject(std::string_view text) {
    if (text.empty() || text.front() != '{') return false;
    // RapidJSON's streams end at a zero byte, which strict JSON never holds.
    if (text.find('\0') != std::string_view::npos) return false;
    rapidjson::MemoryStream stream(text.data(), text.size());
    rapidjson::Reader reader;
    fuzz::DepthHandler handler;
    constexpr unsigned FLAGS = rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag;
    if (reader.Parse<FLAGS>(stream, handler).IsError()) return false;
    return handler.deepest <= util::Json::NESTING_LIMIT;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    bool verdict = util::Json::isJson(text);
    std::string_view trimmed = util::text::trim(text);
    if (verdict) {
        require(trimmed.front() == '{' && trimmed.back() == '}', "an object begins with { and ends with }");
    }
    if (isStrictObject(trimmed)) require(verdict, "a strict JSON object is a JSON object");
    std::string padded = " \t\r\n\f\v" + std::string(text) + "\n\x01 ";
    require(util::Json::isJson(padded) == verdict,
            "blanks and control characters around the text do not count");
    return 0;
}
