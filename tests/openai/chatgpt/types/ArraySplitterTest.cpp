/*
 * Feeds JSON texts to the array splitter in pieces of every size and checks which elements it
 * hands on, with their positions, and whether it ends closed, refused or neither. The result must
 * not depend on where the pieces are cut.
 */
#include "openai/chatgpt/types/ArraySplitter.hpp"

#include <gtest/gtest.h>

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

}  // namespace
