/*
 * Rebuilds the command line from /proc and cuts the known arguments off its end, which leaves the
 * path of the executable. A failed read ends the chain with an empty optional.
 */
#include "util/Invocation.hpp"

#include "util/Text.hpp"

#include <unistd.h>

#include <fstream>
#include <iterator>

namespace util {

std::optional<std::string> Invocation::get(const std::vector<std::string>& args) {
    std::optional<std::string> line = commandLine();
    if (!line) return std::nullopt;
    return nameFrom(*line, args);
}

std::optional<std::string> Invocation::commandLine() {
    std::string executable(4096, '\0');
    ssize_t length = ::readlink("/proc/self/exe", executable.data(), executable.size());
    // readlink cuts a long path without telling, so a completely filled buffer counts as a
    // failure.
    if (length <= 0 || static_cast<std::size_t>(length) >= executable.size()) return std::nullopt;
    executable.resize(static_cast<std::size_t>(length));

    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    if (!in) return std::nullopt;
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad() || raw.empty()) return std::nullopt;

    // The arguments are NUL-terminated; the first is the program's own name.
    std::string arguments;
    std::size_t pos = raw.find('\0');
    bool first = true;
    // Each turn starts at the NUL before an argument: "app\0-v\0x\0" gives "-v x". The loop ends
    // at the closing NUL, which has nothing after it.
    while (pos != std::string::npos && pos + 1 < raw.size()) {
        std::size_t end = raw.find('\0', pos + 1);
        if (!first) arguments += ' ';
        arguments.append(raw, pos + 1, (end == std::string::npos ? raw.size() : end) - pos - 1);
        first = false;
        pos = end;
    }
    return executable + " " + arguments;
}

std::string Invocation::nameFrom(std::string_view commandLine, const std::vector<std::string>& args) {
    std::string joined;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i > 0) joined += ' ';
        joined += args[i];
    }
    // "/bin/app -v x" with the arguments "-v" and "x" leaves "/bin/app " to be trimmed. A line
    // that ends otherwise is returned whole.
    if (commandLine.size() >= joined.size() &&
        commandLine.substr(commandLine.size() - joined.size()) == joined) {
        return std::string(text::trim(commandLine.substr(0, commandLine.size() - joined.size())));
    }
    return std::string(commandLine);
}

}  // namespace util
