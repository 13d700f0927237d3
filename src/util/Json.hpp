#pragma once

#include <string_view>

namespace util {

// Recognises tool output that is a JSON object, by a lenient syntax: unquoted or
// apostrophe-quoted names and strings, comments ("//", "#", "/* */"), "=" or "=>" for ":",
// ";" for ",", and omitted array elements.
class Json {
public:
    Json() = delete;

    // True when the trimmed text is one object and nothing else. Never fails.
    static bool isJson(std::string_view text);

    // Arrays and objects nested deeper than this make the text no JSON object.
    static constexpr std::size_t NESTING_LIMIT = 255;
};

}  // namespace util
