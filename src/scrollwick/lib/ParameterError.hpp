#pragma once

#include "util/Exceptions.hpp"

#include <string>

namespace scrollwick::lib {

class CommandSpec;

// A value on the command line that a command refuses. The parser prints the message
// followed by the usage text of the command it names and ends with status 2.
class ParameterError : public util::Error {
public:
    ParameterError(const CommandSpec* command, const std::string& message)
        : util::Error(message), _command(command) {}

    // The command whose usage text goes with the message; none when unknown.
    const CommandSpec* command() const { return _command; }

private:
    const CommandSpec* _command;
};

}  // namespace scrollwick::lib
