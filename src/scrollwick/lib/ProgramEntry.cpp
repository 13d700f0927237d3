/*
 * Looks at the first argument to choose between printing the long help and building the command
 * line in its member, which gets the invocation's name, if there is one, and then all arguments.
 */
#include "scrollwick/lib/ProgramEntry.hpp"

#include "scrollwick/lib/CommandSpec.hpp"
#include "scrollwick/lib/Messages.hpp"
#include "util/Console.hpp"
#include "util/Invocation.hpp"

#include <iostream>

namespace scrollwick::lib {

int ProgramEntry::run(const std::vector<std::string>& args) {
    if (args.empty() || args.front() != CommandSpec::NAME) {
        std::cout << util::Console::render(Messages::help()) << std::flush;
        return 0;
    }
    CommandLine& commandLine = _commandLine.emplace();
    if (auto name = util::Invocation::get(args)) commandLine.setCommandName(*name);
    return commandLine.execute(args);
}

}  // namespace scrollwick::lib
