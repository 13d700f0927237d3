#include "scrollwick/lib/ProgramEntry.hpp"
#include "scrollwick/lib/UncaughtErrorHandler.hpp"
#include "util/Console.hpp"

#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

namespace scrollwick {

// The program's entry: prepares the console and the road of uncaught failures, then runs
// the program and ends the process with its status.
class Main {
public:
    [[noreturn]] static void main(const std::vector<std::string>& args) {
        util::Console::install();
        lib::UncaughtErrorHandler::install();
        // Lives until the process ends, as std::exit destroys no local of this frame: the
        // handler of uncaught failures may report the options that it holds up to the end.
        lib::ProgramEntry program;
        int status = 1;
        try {
            status = program.run(args);
        } catch (...) {
            lib::UncaughtErrorHandler::report(std::current_exception());
        }
        std::cout << std::flush;
        std::cerr << std::flush;
        std::exit(status);
    }
};

}  // namespace scrollwick

int main(int argc, char** argv) {
    scrollwick::Main::main(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}
