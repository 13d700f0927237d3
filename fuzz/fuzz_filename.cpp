// File-name scrubbing and numbering on arbitrary titles and names.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "FuzzCheck.hpp"
#include "util/Exceptions.hpp"
#include "util/Filename.hpp"

namespace {

using fuzz::require;
using util::Filename;

// The characters a stem may hold besides the blank, which is checked apart because its position
// matters too.
bool isStemChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '=' || c == '+' || c == '-';
}

// Any title must scrub to a stem that is stable under a second scrub and parses as a plain base
// once ".md" is added.
void checkScrub(std::string_view title) {
    std::string stem = Filename::scrub(title);
    for (std::size_t i = 0; i < stem.size(); ++i) {
        require(isStemChar(stem[i]) || stem[i] == ' ', "a stem holds only stem characters and blanks");
        require(!(stem[i] == ' ' && i > 0 && stem[i - 1] == ' '), "a stem never holds two blanks in a row");
    }
    // The bound is linear in the title's length, and its "+ 1" lets even an empty title yield one
    // character.
    require(stem.size() <= 5 * title.size() + 1, "a stem grows only by the words for & and :");
    require(Filename::scrub(stem) == stem, "scrubbing a stem again changes nothing");

    // Every new note's file name is a stem and ".md": it must parse as just that.
    Filename::MaybeNumberedFilename name(stem + ".md");
    require(name.base() == stem && name.idx() == 0 && name.hasDot() && name.ext() == "md",
            "a stem with .md parses as base, no number and extension md");
    Filename::MaybeNumberedFilename first = name.next();
    // The blank before the number is added only where none is there yet: "a" gives "a (1).md", "a
    // " gives the same name, and an empty stem gives "(1).md".
    std::string expected = stem + (stem.empty() || stem.back() == ' ' ? "" : " ") + "(1).md";
    require(first.toString() == expected, "the first numbered name of a stem");
}

// An index of 0 stands for no number. A name holding a literal "(0)" must therefore keep it in its
// base, or the rebuilt text in checkNumbering would lose it.
std::string numbered(const Filename::MaybeNumberedFilename& name) {
    return name.idx() > 0 ? "(" + std::to_string(name.idx()) + ")" : "";
}

void checkNumbering(const std::string& text) {
    // The optional lets the parsed name outlive the try block, so that only the constructor's
    // exceptions count as a refused input.
    std::optional<Filename::MaybeNumberedFilename> parsed;
    try {
        parsed.emplace(text);
    } catch (const util::RangeError&) {
        return;  // a number that does not fit
    } catch (const util::Error&) {
        return;  // a line break before the number or the extension
    }
    const Filename::MaybeNumberedFilename& name = *parsed;
    require(name.toString() == text, "a parsed name keeps its text");
    require(name.hasDot() == (text.find('.') != std::string::npos), "hasDot tells whether there is a dot");
    require(name.ext().find('.') == std::string::npos, "an extension holds no dot");
    // The dot is taken from hasDot and not from the extension, since "a." and "a" both have an
    // empty extension but differ in text.
    std::string rebuilt = name.base() + numbered(name) + (name.hasDot() ? "." + name.ext() : "");
    require(rebuilt == text, "base, number and extension make up the name");

    std::optional<Filename::MaybeNumberedFilename> next;
    try {
        next.emplace(name.next());
    } catch (const util::RangeError&) {
        // The largest number ends the check here, before the addition of 1 further down.
        require(name.idx() == INT32_MAX, "only the largest number has no next");
        return;
    }
    // Parsing the printed name again tests the text that would reach the disk, not just the fields
    // of the object.
    Filename::MaybeNumberedFilename again(next->toString());
    require(again.idx() == name.idx() + 1, "the next name carries the next number");
    require(again.ext() == name.ext() && again.hasDot() == name.hasDot(),
            "the next name keeps the extension");
    // The added blank comes back as part of the base: "a(1)" has the base "a", its successor "a
    // (2)" has the base "a ".
    bool blankAdded = !name.base().empty() && name.base().back() != ' ';
    require(again.base() == name.base() + (blankAdded ? " " : ""), "the next name keeps the base");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    checkScrub(text);
    checkNumbering(text);
    return 0;
}
