#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace scrollwick::lib {

// One option of the keep command as the parser and the usage text see it.
struct OptionSpec {
    char shortName;             // the letter after "-"
    std::string_view longName;  // without the leading "--"
    std::string_view label;     // the value's label; empty for a flag
    std::string_view description;

    bool takesValue() const { return !label.empty(); }
};

// One positional parameter of the keep command.
struct PositionalSpec {
    std::string_view label;
    std::string_view description;
};

// The parser's description of the keep command: its options and parameters, the name
// under which it is shown, and its usage text.
class CommandSpec {
public:
    static constexpr std::string_view NAME = "keep";

    // The displayed name of the top command; empty by default.
    void setParentName(std::string name) { _parentName = std::move(name); }
    const std::string& parentName() const { return _parentName; }

    // The name of the top command and "keep", as the usage text shows them.
    std::string qualifiedName() const;

    // The usage text, lines filled up to the given width (at least MIN_WIDTH is used).
    std::string usage(std::size_t width) const;

    static std::span<const OptionSpec> options();
    static std::span<const PositionalSpec> positionals();
    // The option with this letter; null when there is none.
    static const OptionSpec* findShort(char name);

    static constexpr std::size_t DEFAULT_WIDTH = 80;
    static constexpr std::size_t MIN_WIDTH = 55;

private:
    std::string _parentName;
};

}  // namespace scrollwick::lib
