#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace scrollwick::lib {

// Argument files: an argument "@name" stands for the arguments written in the file
// "name". Inside the file, arguments are separated by white space; single or double
// quotes keep blanks inside one argument (in double quotes a backslash escapes the next
// character); a line whose first non-blank character is "#" is a comment. Arguments taken
// from a file are not expanded again.
class ArgumentFiles {
public:
    ArgumentFiles() = delete;

    // The arguments with every argument file replaced by its contents. An argument file
    // that cannot be read stays as it was typed; after "--" nothing is expanded.
    static std::vector<std::string> expand(const std::vector<std::string>& args);

    // The arguments written in the text of one argument file.
    static std::vector<std::string> split(std::string_view text);
};

}  // namespace scrollwick::lib
