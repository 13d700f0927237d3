#pragma once

#include <string>
#include <vector>

namespace scrollwick::lib {

// What the program does with its arguments (its own name not included), once the console
// and the handler of uncaught failures are in place.
class ProgramEntry {
public:
    ProgramEntry() = delete;

    // With no argument, or a first argument other than exactly "keep", prints the long help
    // and returns 0; otherwise runs the command line and returns its exit status.
    static int run(const std::vector<std::string>& args);
};

}  // namespace scrollwick::lib
