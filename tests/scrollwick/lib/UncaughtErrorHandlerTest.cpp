/*
 * Ends a child process through std::terminate and then reads the error report it left on disk.
 * This is done once without options and once with them, each time in a fresh temporary folder to
 * which a fake xdg-user-dir points the handler.
 */
#include "scrollwick/lib/UncaughtErrorHandler.hpp"

#include "support/TestSupport.hpp"
#include "util/Exceptions.hpp"
#include "util/ReportableOptions.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <exception>
#include <filesystem>

using scrollwick::lib::UncaughtErrorHandler;
namespace fs = std::filesystem;

namespace {

struct FakeOptions : util::ReportableOptions {
    std::string toString() const override { return "      Zip path: a.zip\n"; }
};

// What std::terminate finds when a failure leaves a function that may not throw.
[[noreturn]] void terminateWithFailure() {
    // Terminating inside the handler keeps the exception current, so a terminate handler can still
    // get at it.
    try {
        throw util::IoError("The disk went away");
    } catch (...) {
        std::terminate();
    }
}

// A wrong count is recorded without stopping the test; with no report the empty string makes the
// later searches fail instead of reading a missing entry.
std::string onlyReportIn(const fs::path& folder) {
    std::vector<fs::path> reports;
    for (const auto& entry : fs::directory_iterator(folder)) reports.push_back(entry.path());
    EXPECT_EQ(reports.size(), 1u);
    return reports.empty() ? std::string() : testsupport::readFile(reports.front());
}

}  // namespace

// The report goes to the test's own Documents folder, which the program asks xdg-user-dir for.
TEST(UncaughtErrorHandlerDeathTest, UncaughtFailuresEndInAReportWithTheInstalledOptions) {
    FakeOptions options;
    // The casts give both entries one type, which the braced list needs.
    for (const util::ReportableOptions* installed : {static_cast<const util::ReportableOptions*>(nullptr),
                                                     static_cast<const util::ReportableOptions*>(&options)}) {
        testsupport::TempDir dir;
        fs::path bin = dir.path() / "bin";
        testsupport::writeFile(bin / "xdg-user-dir",
                               "#!/bin/sh\necho \"" + dir.path().string() + "/Documents\"\n");
        fs::permissions(bin / "xdg-user-dir", fs::perms::owner_all);
        // The test's folder comes first so that its script is found before an installed
        // xdg-user-dir.
        std::string path = bin.string() + ":/usr/bin:/bin";
        // The block runs in a child process, so the changed PATH and the installed handler do not
        // reach the test process.
        EXPECT_EXIT(
            {
                ::setenv("PATH", path.c_str(), 1);
                UncaughtErrorHandler::install(installed);
                terminateWithFailure();
            },
            testing::ExitedWithCode(4), "");
        std::string report = onlyReportIn(dir.path() / "Documents" / "Error Reports");
        EXPECT_NE(report.find("Stack trace:\n"), std::string::npos) << report;
        EXPECT_NE(report.find("The disk went away"), std::string::npos) << report;
        EXPECT_EQ(report.find("Error occurred while"), std::string::npos);
        // Compares two truths: the options block must appear when options were installed and be
        // absent when they were not.
        EXPECT_EQ(report.find("Options:\n      Zip path: a.zip\n\n") != std::string::npos,
                  installed != nullptr)
            << report;
    }
}
