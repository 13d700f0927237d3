/*
 * Checks the text of an error report, the choice of its folder, and the console output and exit
 * status of a fatal failure. Texts and folders are checked by direct calls, while Oops::fatal runs
 * in a child process whose status and output come back as a ChildOutcome. The child activates the
 * FakeUserDirs it is given and then fails, and the parent inspects the files left behind. Status 4
 * goes with a saved report, 5 with one printed to the console. The names expected for saved
 * reports carry the UTC date, because that child runs with TZ set to UTC.
 */
#include "util/Oops.hpp"

#include "support/TestSupport.hpp"
#include "util/ChildProcess.hpp"
#include "util/Console.hpp"
#include "util/Exceptions.hpp"
#include "util/Messages.hpp"
#include "util/ReportableOptions.hpp"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <regex>

namespace fs = std::filesystem;
using testsupport::ChildOutcome;
using testsupport::FakeUserDirs;
using testsupport::readFile;
using testsupport::runInChild;
using testsupport::TempDir;
using testsupport::writeFile;
using util::Oops;

namespace oopstest {

class FakeOptions : public util::ReportableOptions {
public:
    // The text ends with its own line break, and the expected report has an empty line before the
    // stack trace, so the report adds one more break after the options.
    std::string toString() const override { return "zipPath: /in/export.zip\ndryrun: true\n"; }
};

// Outside the anonymous namespace and not inlined, so that the call stack can name it.
[[gnu::noinline]] void failWhileWriting() {
    try {
        // Thrown first and caught at once, so that throw_with_nested finds it as the current
        // exception and stores it inside the util::Error. The report prints it under "Caused by".
        throw util::IoError("disk gone");
    } catch (...) {
        std::throw_with_nested(util::Error("I can't write the note"));
    }
}

}  // namespace oopstest

namespace {

// Sets TZ for its lifetime and then restores the earlier state. The environment belongs to the
// whole process, so two scopes must nest or follow each other, and tzset has to run after each
// change for the C library to take it up.
class ScopedTz {
public:
    explicit ScopedTz(const char* zone) {
        const char* old = std::getenv("TZ");
        // Copied before setenv runs, since that call may invalidate the pointer getenv returned.
        if (old != nullptr) _old = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedTz() {
        if (_old) ::setenv("TZ", _old->c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
    }

private:
    // Empty when TZ was not set at all, in which case the destructor removes the variable instead
    // of setting it to an empty string.
    std::optional<std::string> _old;
};

// Takes the fields as UTC whatever TZ says, because sys_days counts days from the epoch without a
// local zone. So utc(2026, 7, 4, 3, 5, 9) is the instant that New York shows as 23:05:09 on 3
// July.
std::time_t utc(int y, unsigned m, unsigned d, int h, int min, int s) {
    using namespace std::chrono;
    auto t = sys_days{year{y} / month{m} / day{d}} + hours{h} + minutes{min} + seconds{s};
    return system_clock::to_time_t(t);
}

std::string today() {
    // The child that saves reports dates their names in UTC, so the parent must not use its own
    // zone here.
    ScopedTz zone("UTC");
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    // A date such as 2026-12-19 needs ten characters and the terminating null.
    char buffer[16];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d", &tm);
    return buffer;
}

std::string reportName(int n) { return "Scrollwick-oops-" + today() + "-" + std::to_string(n) + ".txt"; }

// The closing text as the console shows it, with markup already rendered. ConsoleTexts cuts it at
// the first "Thank" to rebuild the marked-up form, so that word must not occur earlier in the
// text.
const std::string CLOSING =
    "\n"
    "If you are running the latest version of Scrollwick, please consider sending a\n"
    "copy of this report to support@example.org and we will\n"
    "do our best to correct the issue.  You can paste the error report into\n"
    "the body of the message or simply attach it.  The report should not\n"
    "contain any of your sensitive information or data, and we invite you to\n"
    "review the report before sending it.\n"
    "\n"
    "You can view our privacy policy at https://www.example.org/scrollwick/privacy-policy.\n"
    "\n"
    "Thank you for helping to make Scrollwick better!\n"
    "\n";

// What the child does: set up the environment as the program would, then fail.
void failInChild(const FakeUserDirs& dirs, const fs::path& workingFolder, bool withContext) {
    dirs.activate();
    ::setenv("TZ", "UTC", 1);
    // Status 98 differs from the statuses the tests expect, so a failed setup shows up as a
    // mismatch. _Exit leaves without running destructors or exit handlers.
    if (::chdir(workingFolder.c_str()) != 0) std::_Exit(98);
    util::Console::install();
    oopstest::FakeOptions options;
    try {
        oopstest::failWhileWriting();
    } catch (...) {
        // This call must end the process, or the next line would report the same failure again
        // without options and activity.
        if (withContext) Oops::fatal(std::current_exception(), &options, "exporting your chats");
        Oops::fatal(std::current_exception());
    }
}

std::vector<std::string> filesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    // Directory iteration has no defined order, and callers compare the whole list. Subfolders are
    // listed as well.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(OopsMessages, ConsoleTexts) {
    const std::string closingMarkup = CLOSING.substr(0, CLOSING.find("Thank")) +
                                      "@|bold,green Thank you for helping to make Scrollwick better!|@\n\n";
    EXPECT_EQ(util::Messages::oops(std::nullopt, "/r/a.txt"),
              "@|bold,red I encountered an error and saved a detailed error report in\n"
              "/r/a.txt.\n|@" +
                  closingMarkup);
    EXPECT_EQ(util::Messages::oops("exporting your chats", "/r/a.txt"),
              "@|bold,red I encountered an error while I was exporting your chats.  I saved a "
              "detailed error report in\n/r/a.txt.\n|@" +
                  closingMarkup);
    // One line break is added after the report: "REPORT\n" comes out as "REPORT\n\n".
    EXPECT_EQ(util::Messages::oops2(std::nullopt, "REPORT\n"),
              "@|bold,red I encountered an error.  A detailed error report can be found below.\n|@" +
                  closingMarkup + "---\n[error report]\nREPORT\n\n");
    // The preamble is the same message up to the point where the report text begins.
    EXPECT_EQ(util::Messages::oops2Preamble("scanning your output directory"),
              "@|bold,red I encountered an error while I was scanning your output directory.  A "
              "detailed error report can be found below.\n|@" +
                  closingMarkup + "---\n[error report]\n");
}

TEST(OopsReport, HeaderActivityOptionsAndStackInThatOrder) {
    oopstest::FakeOptions options;
    std::exception_ptr failure;
    try {
        oopstest::failWhileWriting();
    } catch (...) {
        // The exception_ptr keeps the exception alive after the handler ends, so both blocks below
        // can report the same failure.
        failure = std::current_exception();
    }
    std::time_t when = utc(2026, 12, 19, 14, 54, 38);
    {
        ScopedTz zone("UTC");
        std::string report = Oops::reportText(failure, &options, "exporting your chats", when);
        // Stops right after the first "at", because the frames that follow depend on the build and
        // on addresses.
        const std::string head =
            "Scrollwick error report Sat Dec 19 14:54:38 UTC 2026\n"
            "Error occurred while exporting your chats\n"
            "Options:\n"
            "zipPath: /in/export.zip\n"
            "dryrun: true\n"
            "\n"
            "Stack trace:\n"
            "util::Error: I can't write the note\n"
            "\tat ";
        EXPECT_EQ(report.substr(0, head.size()), head);
        std::size_t cause = report.find("\nCaused by: util::IoError: disk gone\n\tat ");
        // Must stop the test when nothing is found: the search below would otherwise cover the
        // whole report. It has to end before the cause, whose own frames could name the same
        // function.
        ASSERT_NE(cause, std::string::npos) << report;
        // The frames of the outer failure name the function that raised it, demangled.
        EXPECT_NE(report.substr(0, cause).find("\tat oopstest::failWhileWriting()+0x"), std::string::npos)
            << report;
        EXPECT_EQ(report.back(), '\n');
    }
    {
        ScopedTz zone("America/New_York");
        // Without options and activity their lines vanish, including the "Options:" heading. EDT
        // is four hours behind UTC, which moves 03:05:09 back to the previous day.
        std::string report = Oops::reportText(failure, nullptr, std::nullopt, utc(2026, 7, 4, 3, 5, 9));
        EXPECT_TRUE(report.starts_with(
            "Scrollwick error report Fri Jul 03 23:05:09 EDT 2026\nStack trace:\nutil::Error: "))
            << report;
    }
}

TEST(OopsReport, FailuresThatAreNotOurs) {
    ScopedTz zone("Europe/Berlin");
    std::time_t when = utc(2027, 1, 1, 0, 0, 0);
    // Midnight UTC is one o'clock in Berlin in winter.
    std::string head = "Scrollwick error report Fri Jan 01 01:00:00 CET 2027\nStack trace:\n";
    // Full equality shows that such an exception gets a single line and no frames.
    EXPECT_EQ(
        Oops::reportText(std::make_exception_ptr(std::runtime_error("bad")), nullptr, std::nullopt, when),
        head + "std::runtime_error: bad\n");
    // A thrown value that is not a std::exception has no message, so only its type name appears.
    EXPECT_EQ(Oops::reportText(std::make_exception_ptr(42), nullptr, std::nullopt, when), head + "int\n");
    // A null pointer holds nothing to rethrow, and a fixed sentence takes its place.
    EXPECT_EQ(Oops::reportText(std::exception_ptr(), nullptr, std::nullopt, when),
              head + "std::terminate called without an active exception\n");
}

TEST(OopsDir, TryDirCreatesOrRefuses) {
    TempDir temp;
    // With true, missing parents are created and "Error Reports" is appended; with false, the
    // folder itself is returned and must already be a directory.
    EXPECT_EQ(Oops::tryDir(temp.path() / "a" / "b", true), temp.path() / "a" / "b" / "Error Reports");
    EXPECT_TRUE(fs::is_directory(temp.path() / "a" / "b" / "Error Reports"));
    EXPECT_EQ(Oops::tryDir(temp.path(), false), temp.path());
    writeFile(temp.path() / "file", "x");
    EXPECT_EQ(Oops::tryDir(temp.path() / "file", false), std::nullopt);
    EXPECT_EQ(Oops::tryDir(temp.path() / "file", true), std::nullopt);  // cannot be created
}

TEST(OopsFatal, WritesTheReportIntoErrorReportsOfDocuments) {
    TempDir work;
    fs::path documents = work.path() / "Documents";
    fs::create_directories(documents);
    FakeUserDirs dirs(documents);
    ChildOutcome outcome = runInChild([&] { failInChild(dirs, work.path(), true); });
    fs::path report = documents / "Error Reports" / reportName(1);
    EXPECT_EQ(outcome.status, 4);
    // The markup of the message is gone from the output, and two line breaks come before it.
    EXPECT_EQ(outcome.out,
              "\n\nI encountered an error while I was exporting your chats.  I saved a "
              "detailed error report in\n" +
                  report.string() + ".\n" + CLOSING);
    ASSERT_TRUE(fs::exists(report));
    std::string text = readFile(report);
    // The child takes the time from its own clock, so date and time are matched by shape and the
    // rest literally.
    EXPECT_TRUE(std::regex_search(
        text, std::regex("^Scrollwick error report [A-Z][a-z]{2} [A-Z][a-z]{2} \\d\\d "
                         "\\d\\d:\\d\\d:\\d\\d UTC \\d{4}\nError occurred while exporting your "
                         "chats\nOptions:\nzipPath: /in/export.zip\ndryrun: true\n\nStack trace:\n"
                         "util::Error: I can't write the note\n\tat ")))
        << text;
    EXPECT_NE(text.find("Caused by: util::IoError: disk gone\n"), std::string::npos);
}

TEST(OopsFatal, NumbersReportsAndReusesAFreedNumber) {
    TempDir work;
    fs::path documents = work.path() / "Documents";
    FakeUserDirs dirs(documents);
    // A plain file of this name blocks the subfolder, so the reports land in the documents folder
    // itself.
    writeFile(documents / "Error Reports", "not a folder");
    auto fail = [&] { return runInChild([&] { failInChild(dirs, work.path(), false); }); };

    ChildOutcome first = fail();
    EXPECT_EQ(first.status, 4);
    EXPECT_EQ(first.out, "\n\nI encountered an error and saved a detailed error report in\n" +
                             (documents / reportName(1)).string() + ".\n" + CLOSING);
    std::string text = readFile(documents / reportName(1));
    EXPECT_TRUE(std::regex_search(text, std::regex("^Scrollwick error report [^\n]+\nStack trace:\n"
                                                   "util::Error: I can't write the note\n")))
        << text;

    EXPECT_EQ(fail().status, 4);
    EXPECT_EQ(filesIn(documents), (std::vector<std::string>{"Error Reports", reportName(1), reportName(2)}));
    // The third failure takes the freed number 1 rather than 3, so the list ends up the same as
    // before.
    fs::remove(documents / reportName(1));
    EXPECT_EQ(fail().status, 4);
    EXPECT_EQ(filesIn(documents), (std::vector<std::string>{"Error Reports", reportName(1), reportName(2)}));
}

// The remaining cases need candidates that stop the user writing, which permission bits do
// only for an unprivileged user: the child drops to a user id without a home folder.
class OopsFallback : public ::testing::Test {
protected:
    static constexpr uid_t NOBODY = 54321;

    // GTEST_SKIP returns from here and keeps the test body from running. Mode 0755 lets the
    // unprivileged child pass through the temporary folder but not create anything directly in it.
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to switch to an unprivileged user";
        if (::getpwuid(NOBODY) != nullptr) GTEST_SKIP() << "user id " << NOBODY << " exists";
        ::chmod(work.path().c_str(), 0755);
    }

    // Fails as the unprivileged user in the given working folder; a removed folder when
    // workingFolder is empty.
    ChildOutcome failAsNobody(const FakeUserDirs& dirs, const fs::path& workingFolder) {
        return runInChild([&] {
            fs::path cwd = workingFolder;
            if (cwd.empty()) {
                cwd = work.path() / "gone";
                fs::create_directories(cwd);
            }
            if (::chdir(cwd.c_str()) != 0) std::_Exit(98);
            // Removed while it is the current folder, which leaves the child in a working folder
            // that no longer has a path.
            if (workingFolder.empty()) fs::remove(cwd);
            // The group goes first, since after setuid the process no longer has the right to
            // change it. The folder steps above still run as root.
            if (::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0) std::_Exit(97);
            dirs.activate();
            util::Console::install();
            try {
                throw util::IoError("disk gone");
            } catch (const util::IoError&) {
                Oops::fatal(std::current_exception());
            }
        });
    }

    static void expectFallback(const ChildOutcome& outcome) {
        const std::string preamble =
            "\n\nI encountered an error.  A detailed error report can be found below.\n" + CLOSING +
            "---\n[error report]\n";
        EXPECT_EQ(outcome.status, 5);
        // The substr below relies on this prefix, so a mismatch leaves the function here.
        ASSERT_TRUE(outcome.out.starts_with(preamble)) << outcome.out;
        std::string report = outcome.out.substr(preamble.size());
        EXPECT_TRUE(std::regex_search(report, std::regex("^Scrollwick error report [^\n]+\nStack "
                                                         "trace:\nutil::IoError: disk gone\n\tat ")))
            << report;
        EXPECT_TRUE(report.ends_with("\n\n"));
    }

    TempDir work;
};

TEST_F(OopsFallback, NoUsableFolderPrintsTheWholeReport) {
    writeFile(work.path() / "Documents", "a file where the folder should be");
    FakeUserDirs dirs(work.path() / "Documents");
    // Documents is a file, the user has no home folder and the working folder is gone, so no
    // candidate remains.
    expectFallback(failAsNobody(dirs, fs::path()));
}

TEST_F(OopsFallback, AnExistingFolderThatRefusesTheFileIsNotLeftForAnother) {
    fs::path documents = work.path() / "Documents";
    fs::path writable = work.path() / "writable";
    fs::create_directories(documents);
    fs::create_directories(writable);
    ::chmod(documents.c_str(), 0555);
    ::chmod(writable.c_str(), 0777);
    FakeUserDirs dirs(documents);
    // The working folder would accept the file, yet the report is printed: the choice falls on the
    // existing documents folder and a failed write there does not reopen it.
    expectFallback(failAsNobody(dirs, writable));
    EXPECT_TRUE(fs::is_empty(documents));
    EXPECT_TRUE(fs::is_empty(writable));
}
