#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace util {

// The name under which the program was started, as the system reports it.
class Invocation {
public:
    // Given the program's arguments without its own name: the path of the running
    // executable, or nothing when the system does not report the command line.
    static std::optional<std::string> get(const std::vector<std::string>& args);

    // The process's command line as the system reports it: the absolute path of the
    // executable, then a blank and each argument (so the path and a blank without
    // arguments); nothing when it cannot be read.
    static std::optional<std::string> commandLine();

    // The name within a command line, given the arguments.
    static std::string nameFrom(std::string_view commandLine, const std::vector<std::string>& args);
};

}  // namespace util
