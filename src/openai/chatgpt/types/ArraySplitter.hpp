#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace openai::chatgpt::types {

// Cuts the text of a document whose top level is an array into the texts of its elements,
// piece by piece, without reading the elements' JSON beyond their strings and brackets. It
// knows only the simple form of an export: white space, "[", objects and nulls separated by
// commas, "]"; what follows the array is not read. Anything else makes it refuse, and the
// document is left to a reader that reads all of it. An element it hands on may still be
// malformed inside; reading the element tells.
class ArraySplitter {
public:
    // One object element and its index in the array (nulls count, but are not handed on).
    // An element within one piece is handed on as a view into that piece, valid while the
    // piece is; one that spans pieces is put together in a text of its own.
    struct Element {
        std::string_view inPiece;
        std::string spanned;
        std::size_t index;

        std::string_view text() const { return spanned.empty() ? inPiece : std::string_view(spanned); }
    };
    using Each = std::function<void(Element&& element)>;

    explicit ArraySplitter(Each each) : _each(std::move(each)) {}

    // Reads the next piece of the document. False once it refuses.
    bool feed(std::string_view piece);
    // Whether the array has been read to its "]".
    bool closed() const { return _stage == Stage::Closed; }
    bool refused() const { return _stage == Stage::Refused; }

private:
    enum class Stage { BeforeArray, FirstElement, Element, Null, AfterElement, AfterComma, Closed, Refused };

    std::size_t elementText(std::string_view piece, std::size_t at);
    bool elementBlock(const char* block, std::size_t& end);
    void handOn(std::string_view piece, std::size_t copied, std::size_t end);
    bool startElement(char c);

    Each _each;
    Stage _stage = Stage::BeforeArray;
    std::string _text;
    std::size_t _index = 0;
    std::size_t _depth = 0;
    bool _inString = false;
    bool _escaped = false;
    std::size_t _nullMatched = 0;
};

}  // namespace openai::chatgpt::types
