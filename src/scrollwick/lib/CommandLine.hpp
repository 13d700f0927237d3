#pragma once

#include "scrollwick/lib/CmdAll.hpp"
#include "scrollwick/lib/CmdKeep.hpp"
#include "scrollwick/lib/CommandSpec.hpp"

#include <iosfwd>
#include <string>
#include <vector>

namespace scrollwick::lib {

class ParameterError;

// The command-line parser of the top command CmdAll and its subcommand keep. It applies the
// options and parameters after "keep" one by one, in the order in which they stand, and
// calls the setters of CmdKeep as it meets them, so the first refused value is the one
// reported. Short flags may be clustered ("-dnv"); a value follows its option as the next
// argument, after "=", or (short options) attached ("-pchats"); "--" ends the options; an
// argument "@file" is replaced by the arguments in that file.
class CommandLine {
public:
    enum class Request { Run, Help, Version };

    // The parser for the top command CmdAll, whose displayed name is CmdAll::NAME until
    // setCommandName. The keep command it fills lives as long as the parser.
    CommandLine();
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    // The displayed name of the top command, shown in the usage text of keep.
    void setCommandName(std::string name) { _keepSpec.setParentName(std::move(name)); }
    const CommandSpec& keepSpec() const { return _keepSpec; }

    // Fills keep from the arguments, the first of which is "keep". Throws ParameterError
    // for a refused value or an argument that keep does not take. Help and version
    // requests skip the test for missing parameters.
    Request parse(const std::vector<std::string>& args, CmdKeep& keep);

    // Parses into the parser's own keep command and acts on it: prints the usage text or
    // the version lines, or calls the command. Returns the exit status: 0 for help, version
    // and a completed command, 2 for a parameter error (the message and the usage text of
    // keep on standard error), 1 for another failure that leaves the command.
    int execute(const std::vector<std::string>& args);

    const CmdKeep& keep() const { return _keep; }

private:
    void printError(const ParameterError& error) const;

    CommandSpec _keepSpec;
    CmdKeep _keep;
};

}  // namespace scrollwick::lib
