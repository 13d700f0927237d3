#pragma once

#include <exception>

namespace util {
class ReportableOptions;
}

namespace scrollwick::lib {

// The process-wide road of every failure that nothing else catches: the fatal error
// reporter, which writes the report and ends the process (status 4 or 5).
class UncaughtErrorHandler {
public:
    UncaughtErrorHandler() = delete;

    // Installs the handler (std::set_terminate) with the options that reports carry from now
    // on; none by default. A later call replaces the options. The options must live until
    // the process ends.
    static void install(const util::ReportableOptions* options = nullptr);

    // Reports the failure with the installed options and ends the process.
    [[noreturn]] static void report(std::exception_ptr failure);
};

}  // namespace scrollwick::lib
