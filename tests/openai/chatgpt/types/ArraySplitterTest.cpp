#include "openai/chatgpt/types/ArraySplitter.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using openai::chatgpt::types::ArraySplitter;
using Elements = std::vector<std::pair<std::string, std::size_t>>;

// The pairs hold the text of an element and its index in the array.
struct Split {
    Elements elements;
    bool closed = false;
    bool refused = false;
};

// The document fed in pieces of the given size.
Split split(const std::string& document, std::size_t piece) {
    Split result;
    // The text is copied while the callback runs, so the result does not depend on the element
    // afterwards.
    ArraySplitter splitter([&result](ArraySplitter::Element&& element) {
        result.elements.emplace_back(std::string(element.text()), element.index);
    });
    // The piece size must be above 0 or the loop never advances. Feeding ends at a refusal but
    // goes on after the closing bracket, so trailing text reaches the splitter and must change
    // nothing.
    for (std::size_t at = 0; at < document.size() && !splitter.refused(); at += piece)
        splitter.feed(std::string_view(document).substr(at, piece));
    result.closed = splitter.closed();
    result.refused = splitter.refused();
    return result;
}

struct Case {
    const char* document;
    Elements elements;
    // Neither refused nor closed: the document ended early.
    bool closed = true;
    bool refused = false;
};

// A null is not handed on but still counts, so the object after it has index 2. Brackets inside
// strings are ignored. Outside them only the depth counts: in {"a":] the square bracket closes the
// brace. Elements handed on before a refusal stay in the result.
TEST(ArraySplitterTest, CutsTheElementsOfTheArrayInAnyPieces) {
    const std::vector<Case> cases = {
        {"[]", {}},
        {" \n\t[ ] trailing text that is not read", {}},
        {R"([{"a":1}])", {{R"({"a":1})", 0}}},
        {R"([ {"a":1} , null ,{"b":[1,{"c":2}]} ])", {{R"({"a":1})", 0}, {R"({"b":[1,{"c":2}]})", 2}}},
        {R"([{"t":"} ] { [ \" \\"}])", {{R"({"t":"} ] { [ \" \\"})", 0}}},
        {R"([{"t":"\\"},{}])", {{R"({"t":"\\"})", 0}, {"{}", 1}}},
        {"[null,null]", {}},
        // Malformed inside: handed on as it is, for the reader of the element to refuse.
        {R"([{"a":]])", {{R"({"a":])", 0}}},
        {R"([{"a":1})", {{R"({"a":1})", 0}}, false},
        {"[{", {}, false},
        // Not the simple form.
        {"{}", {}, false, true},
        {"[1]", {}, false, true},
        {R"(["x"])", {}, false, true},
        {"[{},]", {{"{}", 0}}, false, true},
        {"[{} {}]", {{"{}", 0}}, false, true},
        {"[nul]", {}, false, true},
        {"[nullx]", {}, false, true},
        {"\xEF\xBB\xBF[]", {}, false, true},
    };
    for (const Case& c : cases) {
        const std::string document = c.document;
        // Runs from single bytes, which cut inside every escape and every null, to the whole
        // document at once.
        for (std::size_t piece = 1; piece <= document.size() + 1; ++piece) {
            const Split result = split(document, piece);
            EXPECT_EQ(result.elements, c.elements) << document << " in pieces of " << piece;
            EXPECT_EQ(result.closed, c.closed) << document << " in pieces of " << piece;
            EXPECT_EQ(result.refused, c.refused) << document << " in pieces of " << piece;
        }
    }
}

// The elements of a well-formed simple array, read a character at a time: what the splitter
// must hand on for any text, however it reads it.
Elements elementsOneByOne(const std::string& document) {
    Elements elements;
    std::size_t index = 0, depth = 0, start = 0;
    bool inString = false, escaped = false;
    for (std::size_t at = document.find('[') + 1; at < document.size(); ++at) {
        const char c = document[at];
        if (depth == 0) {
            if (c == ',') ++index;
            if (c == ']') break;
            if (c != '{') continue;
        }
        if (escaped) escaped = false;
        else if (inString) inString = c != '"', escaped = c == '\\';
        else if (c == '"') inString = true;
        else if (c == '{' || c == '[') depth += depth == 0 ? (start = at, 1) : 1;
        else if ((c == '}' || c == ']') && --depth == 0)
            elements.emplace_back(document.substr(start, at + 1 - start), index);
    }
    return elements;
}

TEST(ArraySplitterTest, LongElementsAgreeWithACharacterWiseReading) {
    // Long elements, so that whole blocks are read at once, full of what makes that hard:
    // runs of backslashes of every length, escaped quotes and brackets in strings, and
    // backslashes outside strings (malformed, but handed on all the same).
    std::mt19937 random(7);
    const std::vector<std::string> parts = {
        "\"", "\\", "\\\\", "\\\"", "{", "}", "[", "]", "x", "abcdefghijklmnop", ":", ","};
    for (int document = 0; document < 200; ++document) {
        std::string text = "[";
        const int elements = 1 + static_cast<int>(random() % 4);
        for (int e = 0; e < elements; ++e) {
            if (e > 0) text += random() % 5 == 0 ? ",null," : ",";
            // Balanced outside strings by construction: random strings between brackets.
            text += "{";
            std::string stack = "}";
            const int length = 20 + static_cast<int>(random() % 400);
            for (int i = 0; i < length; ++i) {
                const std::string& part = parts[random() % parts.size()];
                if (part == "\"") {
                    text += '"';
                    const int inside = static_cast<int>(random() % 12);
                    for (int j = 0; j < inside; ++j) {
                        const std::string& p = parts[random() % parts.size()];
                        text += p == "\"" ? "\\\"" : p == "\\" ? "\\\\" : p;
                    }
                    text += '"';
                } else if (part == "{" || part == "[") {
                    text += part;
                    stack += part == "{" ? '}' : ']';
                } else if ((part == "}" || part == "]") && stack.size() > 1) {
                    text += stack.back();
                    stack.pop_back();
                } else if (part == "\\" && random() % 8 == 0) {
                    text += part;
                } else if (part != "\\" && part != "\\\\" && part != "\\\"" && part != "}" && part != "]") {
                    text += part;
                }
            }
            text.append(stack.rbegin(), stack.rend());
        }
        text += "]";
        const Elements expected = elementsOneByOne(text);
        for (const std::size_t piece : {std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{65},
                                        std::size_t{200}, text.size()}) {
            const Split result = split(text, piece);
            EXPECT_EQ(result.elements, expected) << text << " in pieces of " << piece;
            EXPECT_TRUE(result.closed) << text << " in pieces of " << piece;
        }
    }
}

}  // namespace
