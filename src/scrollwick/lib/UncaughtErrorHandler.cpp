/*
 * Routes failures that nothing caught, through the terminate handler, to the fatal error reporter
 * with the installed options.
 */
#include "scrollwick/lib/UncaughtErrorHandler.hpp"

#include "util/Exceptions.hpp"
#include "util/Oops.hpp"

namespace scrollwick::lib {

namespace {

// Not copied, so the options must outlive every report.
const util::ReportableOptions* installedOptions = nullptr;

[[noreturn]] void onTerminate() {
    std::exception_ptr failure = std::current_exception();
    // std::terminate can also be called with no exception in flight, which leaves the pointer
    // null.
    if (!failure) {
        failure = std::make_exception_ptr(util::Error("The program was ended without a failure to report."));
    }
    UncaughtErrorHandler::report(failure);
}

}  // namespace

void UncaughtErrorHandler::install(const util::ReportableOptions* options) {
    installedOptions = options;
    std::set_terminate(&onTerminate);
}

void UncaughtErrorHandler::report(std::exception_ptr failure) {
    util::Oops::fatal(failure, installedOptions);
}

}  // namespace scrollwick::lib
