#pragma once

#include "scrollwick/lib/CommandLine.hpp"

#include <optional>
#include <string>
#include <vector>

namespace scrollwick::lib {

// What the program does with its arguments (its own name not included), once the console
// and the handler of uncaught failures are in place. It owns the command line that it runs;
// once the command runs, the handler of uncaught failures reports the options held there,
// so the entry must live until the process ends.
class ProgramEntry {
public:
    ProgramEntry() = default;
    ProgramEntry(const ProgramEntry&) = delete;
    ProgramEntry& operator=(const ProgramEntry&) = delete;

    // With no argument, or a first argument other than exactly "keep", prints the long help
    // and returns 0; otherwise runs the command line and returns its exit status. Called
    // once per entry.
    int run(const std::vector<std::string>& args);

private:
    std::optional<CommandLine> _commandLine;
};

}  // namespace scrollwick::lib
