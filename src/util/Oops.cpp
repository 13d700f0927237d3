/*
 * Turns a fatal exception into an error report, saves it as a text file and ends the process.
 * Control runs from Oops::fatal through reportText, which writes a head and then the chain of
 * nested causes, to finish, which saves the report under a name from outputFile in the folder that
 * oopsDir picks. Exit status 4 means the report was saved; 5 means it could not be, or that
 * another report was already under way. The shared state is the reporting flag, which is never
 * cleared, and the cached folder OOPSDIR_.
 */
#include "util/Oops.hpp"

#include "util/Console.hpp"
#include "util/Exceptions.hpp"
#include "util/FileDescriptor.hpp"
#include "util/LocalDate.hpp"
#include "util/Messages.hpp"
#include "util/Product.hpp"
#include "util/ReportableOptions.hpp"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <typeinfo>
#include <vector>

extern char** environ;

namespace util {

// Filled by the first search in oopsDir that succeeds. A failed search leaves it empty, so the
// next call searches again.
std::optional<std::filesystem::path> Oops::OOPSDIR_;

namespace {

namespace fs = std::filesystem;

// Indexed by tm_wday, which counts from Sunday as 0; MONTHS is indexed by tm_mon, with January as
// 0.
constexpr const char* WEEKDAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Bounds the recursion between appendException and appendFailure: the failure itself has depth 0,
// so at most 32 causes follow it.
constexpr int MAX_CAUSES = 32;
constexpr int MAX_NAME_ATTEMPTS = 1000;

std::atomic<bool> reporting{false};

std::tm localTime(std::time_t when) {
    // Read the zone of the environment now; localtime_r alone may keep an earlier one.
    ::tzset();
    std::tm tm{};
    ::localtime_r(&when, &tm);
    return tm;
}

// "Sat Dec 19 14:54:38 UTC 2026", with English names whatever the locale.
std::string headerTime(std::time_t when) {
    std::tm tm = localTime(when);
    return fmt::format("{} {} {:02} {:02}:{:02}:{:02} {} {:04}", WEEKDAYS[tm.tm_wday % 7],
                       MONTHS[tm.tm_mon % 12], tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                       tm.tm_zone != nullptr ? tm.tm_zone : "", tm.tm_year + 1900);
}

std::string isoDate(std::time_t when) {
    std::tm tm = localTime(when);
    // A std::tm counts years from 1900 and months from 0, so tm_year 126 and tm_mon 11 become 2026
    // and 12.
    return LocalDate(tm.tm_year + 1900LL, static_cast<unsigned>(tm.tm_mon + 1),
                     static_cast<unsigned>(tm.tm_mday))
        .toString();
}

// A name that cannot be demangled comes back unchanged. The demangler allocates its result with
// malloc, hence the std::free deleter.
std::string demangle(const char* mangled) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(mangled);
}

// The kind of an exception; the wrapper that std::throw_with_nested adds is not shown.
std::string kindOf(const std::exception& e) {
    static constexpr std::string_view WRAPPER = "std::_Nested_exception<";
    std::string name = fullTypeName(e);
    if (name.rfind(WRAPPER, 0) == 0 && name.back() == '>') {
        // Drops the prefix and the closing ">". "std::_Nested_exception<std::runtime_error>" has
        // 42 characters and the prefix 23, so the 18 from position 23 on remain:
        // "std::runtime_error".
        name = name.substr(WRAPPER.size(), name.size() - WRAPPER.size() - 1);
    }
    return name;
}

// "module(symbol+0x1c) [0x4011ab]" becomes "symbol+0x1c (module)", the symbol demangled.
std::string frameText(const char* symbolized) {
    std::string_view raw(symbolized);
    // Each search starts where the one before it ended, so a "+" or ")" ahead of the parenthesis
    // is not taken for the symbol's. In "app(_Z3foov+0x1c) [0x4011ab]" they stand at 3, 11 and 16,
    // which gives "foo()+0x1c (app)".
    std::size_t open = raw.find('(');
    std::size_t plus = raw.find('+', open == std::string_view::npos ? 0 : open);
    std::size_t close = raw.find(')', plus == std::string_view::npos ? 0 : plus);
    // Text of another shape is kept as it is, and so is "app(+0x1c)", where no symbol name stands
    // before the offset.
    if (open == std::string_view::npos || plus == std::string_view::npos || close == std::string_view::npos ||
        plus == open + 1) {
        return std::string(raw);
    }
    std::string symbol(raw.substr(open + 1, plus - open - 1));
    return demangle(symbol.c_str()) + std::string(raw.substr(plus, close - plus)) + " (" +
           std::string(raw.substr(0, open)) + ")";
}

void appendFrames(std::string& out, const std::vector<void*>& frames) {
    if (frames.empty()) return;
    // backtrace_symbols returns a single block that holds the pointers and their strings, so
    // freeing the array frees everything. When it returns null, the loop prints bare addresses.
    std::unique_ptr<char*, void (*)(void*)> symbols(
        ::backtrace_symbols(frames.data(), static_cast<int>(frames.size())), std::free);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        out += "\tat ";
        out += symbols ? frameText(symbols.get()[i]) : fmt::format("{}", frames[i]);
        out += '\n';
    }
}

// Declared early because appendException and appendFailure call each other, once per nested cause.
void appendFailure(std::string& out, std::exception_ptr failure, int depth);

void appendException(std::string& out, const std::exception& e, int depth) {
    if (depth > 0) out += "Caused by: ";
    out += kindOf(e);
    std::string_view message = e.what();
    if (!message.empty()) {
        out += ": ";
        out += message;
    }
    out += '\n';
    // Only exceptions derived from Error carry stack frames; others show just their kind and
    // message.
    if (const auto* ours = dynamic_cast<const Error*>(&e)) appendFrames(out, ours->stackFrames());
    // std::throw_with_nested throws an object that derives from both the given exception and
    // std::nested_exception, so this cross-cast finds the cause without knowing the full type.
    const auto* nested = dynamic_cast<const std::nested_exception*>(&e);
    if (nested != nullptr && nested->nested_ptr() && depth < MAX_CAUSES) {
        appendFailure(out, nested->nested_ptr(), depth + 1);
    }
}

void appendFailure(std::string& out, std::exception_ptr failure, int depth) {
    if (!failure) {
        out += "std::terminate called without an active exception\n";
        return;
    }
    // An exception_ptr cannot be inspected directly, so it is rethrown and caught here to reach
    // the object.
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        appendException(out, e, depth);
    } catch (...) {
        if (depth > 0) out += "Caused by: ";
        // Inside the handler the runtime still knows the type of an exception outside the
        // std::exception family: a thrown int is reported as "int".
        const std::type_info* type = abi::__cxa_current_exception_type();
        out += type != nullptr ? demangle(type->name()) : std::string("unknown exception");
        out += '\n';
    }
}

std::string reportHead(const ReportableOptions* options, std::optional<std::string_view> activity,
                       std::time_t now) {
    std::string text = fmt::format("{} error report {}\n", product::DISPLAY_NAME, headerTime(now));
    if (activity) text += fmt::format("Error occurred while {}\n", *activity);
    if (options != nullptr) {
        text += "Options:\n";
        text += options->toString();
        text += "\n";
    }
    text += "Stack trace:\n";
    return text;
}

// Empty text gives no folder, because fs::absolute could otherwise turn it into the working
// folder.
std::optional<fs::path> absoluteFolder(const std::string& text) {
    if (text.empty()) return std::nullopt;
    std::error_code ec;
    fs::path folder = fs::absolute(text, ec);
    if (ec) return std::nullopt;
    return folder;
}

// The Documents folder as the xdg-user-dir program reports it, run without a shell.
std::optional<fs::path> documentsFolder() {
    int pipeFds[2];
    // Both ends close on exec; the child keeps only the copy that adddup2 makes as its standard
    // output.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return std::nullopt;
    FileDescriptor readEnd(pipeFds[0]);
    FileDescriptor writeEnd(pipeFds[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.get(), STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char program[] = "xdg-user-dir";
    char which[] = "DOCUMENTS";
    char* argv[] = {program, which, nullptr};
    pid_t child = 0;
    int spawned = ::posix_spawnp(&child, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end before reading, or the read loop would never see the end
    // of the output.
    writeEnd.close();
    if (spawned != 0) return std::nullopt;
    std::string output;
    char buffer[4096];
    while (true) {
        ssize_t n = ::read(readEnd.get(), buffer, sizeof buffer);
        if (n > 0) output.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR) break;
    }
    readEnd.close();
    int status = 0;
    // Reaps the child so that it does not stay a zombie. Its exit status is not examined; only the
    // first line of its output counts.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    std::size_t end = output.find('\n');
    return absoluteFolder(output.substr(0, end));
}

// The home folder that the user database records for the user running the program.
std::optional<fs::path> homeFolder() {
    long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    while (true) {
        struct passwd entry {};
        struct passwd* result = nullptr;
        int error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result);
        // ERANGE means the entry did not fit. The buffer doubles until it has reached 1 MiB: from
        // 16384 bytes that takes six doublings, and a further ERANGE gives up.
        if (error == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error != 0 || result == nullptr || result->pw_dir == nullptr) return std::nullopt;
        return absoluteFolder(result->pw_dir);
    }
}

std::optional<fs::path> workingFolder() {
    std::error_code ec;
    fs::path folder = fs::current_path(ec);
    if (ec || folder.empty()) return std::nullopt;
    return folder;
}

// Prefers the subfolder "Error Reports" and falls back to the base folder itself.
std::optional<fs::path> tryBoth(const fs::path& base) {
    if (auto dir = Oops::tryDir(base, true)) return dir;
    return Oops::tryDir(base, false);
}

// Creates the report file exclusively, so that a report never replaces another one, and
// removes it again when it cannot be written whole.
fs::path writeReport(const std::string& report) {
    for (int attempt = 0; attempt < MAX_NAME_ATTEMPTS; ++attempt) {
        fs::path file = Oops::outputFile();
        FileDescriptor fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!fd.isOpen()) {
            // Another process may take the name between the look in outputFile and this open. The
            // next round then asks for a fresh name.
            if (errno == EEXIST) continue;
            throw IoError(fmt::format("I can't create the error report \"{}\": {}", file.string(),
                                      std::strerror(errno)));
        }
        std::size_t written = 0;
        while (written < report.size()) {
            ssize_t n = ::write(fd.get(), report.data() + written, report.size() - written);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            written += static_cast<std::size_t>(n);
        }
        // Some file systems report a failed write only on close, so its result counts as part of
        // writing.
        bool closed = fd.close() == 0;
        if (written < report.size() || !closed) {
            ::unlink(file.c_str());
            throw IoError(fmt::format("I can't write the error report \"{}\"", file.string()));
        }
        return file;
    }
    throw IoError("I can't find a free name for the error report");
}

void print(const std::string& text) {
    // An earlier failed write must not silence the report.
    std::cout.clear();
    std::cout << text;
    std::cout.flush();
}

[[noreturn]] void exitWith(int status) {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    // Nothing of the run may follow: no destructors, no handlers.
    std::_Exit(status);
}

[[noreturn]] void finish(const std::string& report, std::optional<std::string_view> activity) {
    // Whatever fails here, from finding a folder to rendering the message, leads to the second
    // block, which puts the whole report on the console.
    try {
        print("\n\n");
        fs::path file = writeReport(report);
        print(Console::render(Messages::oops(activity, file)));
        exitWith(4);
    } catch (...) {
    }
    try {
        // The report is shown as it stands: nothing in it is read as markup.
        print(Console::render(Messages::oops2Preamble(activity)) + report + "\n");
    } catch (...) {
    }
    exitWith(5);
}

}  // namespace

std::string Oops::reportText(std::exception_ptr failure, const ReportableOptions* options,
                             std::optional<std::string_view> activity, std::time_t now) {
    std::string text = reportHead(options, activity, now);
    appendFailure(text, failure, 0);
    return text;
}

void Oops::fatal(std::exception_ptr failure, const ReportableOptions* options,
                 std::optional<std::string_view> activity) {
    // A failure while reporting must not start a second report.
    if (reporting.exchange(true)) exitWith(5);
    std::string report;
    try {
        report = reportText(failure, options, activity, std::time(nullptr));
    } catch (...) {
        // Building the head can fail, for instance in the options' toString. The report is then
        // started over with the trace alone.
        report = "Stack trace:\n";
        appendFailure(report, failure, 0);
    }
    finish(report, activity);
}

// Tries the Documents folder, the home folder and the working folder in turn, and caches the first
// that tryDir accepts.
std::optional<fs::path> Oops::oopsDir() {
    if (OOPSDIR_) return OOPSDIR_;
    std::optional<fs::path> found;
    if (auto documents = documentsFolder()) found = tryBoth(*documents);
    if (!found) {
        if (auto home = homeFolder()) found = tryBoth(*home);
    }
    if (!found) {
        if (auto working = workingFolder()) found = tryBoth(*working);
    }
    if (found) OOPSDIR_ = found;
    return found;
}

std::optional<fs::path> Oops::tryDir(const fs::path& base, bool errorReportsSubfolder) {
    fs::path dir = errorReportsSubfolder ? base / "Error Reports" : base;
    std::error_code ec;
    fs::file_status status = fs::status(dir, ec);
    // A status that cannot be determined has neither of these types, so such a path is turned down
    // along with files.
    if (status.type() != fs::file_type::not_found && status.type() != fs::file_type::directory) {
        return std::nullopt;
    }
    fs::create_directories(dir, ec);
    if (ec) return std::nullopt;
    return dir;
}

fs::path Oops::outputFile() {
    std::optional<fs::path> dir = oopsDir();
    if (!dir) throw IoError("I can't find a folder for the error report");
    std::string stem = fmt::format("{}-oops-{}", product::DISPLAY_NAME, isoDate(std::time(nullptr)));
    for (unsigned long long n = 1;; ++n) {
        fs::path file = *dir / fmt::format("{}-{}.txt", stem, n);
        std::error_code ec;
        // A dangling link counts as taken too: the name is not free.
        fs::file_type type = fs::symlink_status(file, ec).type();
        // Tested before ec, since a missing file may set ec too, though here it is the wanted
        // outcome.
        if (type == fs::file_type::not_found) return file;
        if (ec) {
            throw IoError(
                fmt::format("I can't look for error reports in \"{}\": {}", dir->string(), ec.message()));
        }
    }
}

}  // namespace util
