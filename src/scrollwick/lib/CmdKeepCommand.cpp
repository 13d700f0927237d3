// The command half of CmdKeep: the setters that the parser calls with their checks, and
// the command itself.
#include <fmt/format.h>
#include <unistd.h>

#include <memory>

#include "scrollwick/helpers/DateTimeHelper.hpp"
#include "scrollwick/helpers/DateTimeParseError.hpp"
#include "scrollwick/lib/CmdKeep.hpp"
#include "scrollwick/lib/ParameterError.hpp"
#include "scrollwick/lib/Scrollwick.hpp"
#include "scrollwick/lib/TerseCliView.hpp"
#include "scrollwick/lib/UncaughtErrorHandler.hpp"
#include "scrollwick/lib/VerboseCliView.hpp"
#include "util/Oops.hpp"
#include "util/Paths.hpp"

namespace scrollwick::lib {

namespace fs = std::filesystem;

// The spec travels with the error so that CommandLine::printError can show the usage text of the
// command concerned.
void CmdKeep::paramOops(const std::string& message) const { throw ParameterError(spec, message + "\n"); }

void CmdKeep::setZipFile(const fs::path& path) {
    // The tests follow symbolic links; an empty path names the working directory.
    fs::path absolute = util::paths::absolute(path);
    // With an error code the file tests return false instead of throwing, so a path that cannot be
    // examined is reported as not found.
    std::error_code ec;
    if (!fs::exists(absolute, ec)) {
        paramOops(
            fmt::format("I can't find the chat export file named \"{}\".  Please check that the name "
                        "and path are correct and try again.",
                        absolute.string()));
    }
    if (fs::is_directory(absolute, ec)) {
        paramOops(
            fmt::format("I looked for the chat export named \"{}\", but found a directory there instead.",
                        absolute.string()));
    }
    if (::access(absolute.c_str(), R_OK) != 0) {
        paramOops(fmt::format("I'm not able to read the chat export file named \"{}\".", absolute.string()));
    }
    // The checks used the absolute form, but the typed form is kept because zipPath() promises it.
    _zipPath = path;
}

// A directory that does not exist yet is accepted; only an existing entry of another kind is
// refused.
void CmdKeep::setOutputDirectory(const fs::path& path) {
    fs::path absolute = util::paths::absolute(path);
    std::error_code ec;
    if (fs::exists(absolute, ec) && !fs::is_directory(absolute, ec)) {
        paramOops(
            fmt::format("I can't use \"{}\" as an output directory because there's already something "
                        "there that is *not* a directory.",
                        absolute.string()));
    }
    _outputDirectory = util::paths::normalize(absolute);
}

// The parse error becomes a ParameterError, so a bad date ends with the usage text and exit status
// 2. _after keeps its former value in that case.
void CmdKeep::setAfter(const std::string& text) {
    try {
        _after = helpers::DateTimeHelper::parseLocalDate(text);
    } catch (const helpers::DateTimeParseError&) {
        paramOops(
            fmt::format("I don't understand the start date \"{}\" from which you want conversations.  "
                        "Please use YYYY-MM-DD format.",
                        text));
    }
}

void CmdKeep::setBefore(const std::string& text) {
    try {
        _before = helpers::DateTimeHelper::parseLocalDate(text);
    } catch (const helpers::DateTimeParseError&) {
        paramOops(
            fmt::format("I don't understand the end date \"{}\" up to which you want conversations.  "
                        "Please use YYYY-MM-DD format.",
                        text));
    }
}

void CmdKeep::setSkipArchived(bool skip) { _skipArchived = skip; }

// Climbs from path towards the root until it meets directory. A path equal to directory counts as
// inside: for directory /v, both /v and /v/a/b give true, while /w/a gives false. The comparison
// goes by whole path components, so /v2 is not inside /v.
bool CmdKeep::isAncestor(const fs::path& directory, const std::optional<fs::path>& path) {
    if (!path) return false;
    fs::path current = *path;
    while (true) {
        if (util::paths::equal(current, directory)) return true;
        fs::path parent = current.parent_path();
        // The root is its own parent and a relative path ends in an empty one; without both tests
        // the loop would not end.
        if (parent.empty() || parent.native() == current.native()) return false;
        current = std::move(parent);
    }
}

// Settles the directory for new notes, then runs the export. The path checks stand outside the try
// block below, so their ParameterError reaches the caller, which prints the usage text, instead of
// the fatal error reporter.
int CmdKeep::call() {
    // From here on a report of an uncaught failure carries the options.
    UncaughtErrorHandler::install(this);
    if (!_path) _path = outputDirectory();
    // --path is stored unchecked by the parser because the output directory may follow it on the
    // command line; only here are both known. With output directory /v, "chats" becomes /v/chats.
    // Normalizing has to come before the ancestor test, which climbs by text: an unnormalized
    // /v/../x would pass through /v and be accepted.
    _path = util::paths::normalize(util::paths::absolute(util::paths::resolve(*_outputDirectory, *_path)));

    if (!isAncestor(*_outputDirectory, _path)) {
        paramOops(
            fmt::format("The path you specified for new conversations (\"{}\") is not inside of the "
                        "output directory (\"{}\").  Please adjust your settings and try again.",
                        _path->string(), _outputDirectory->string()));
    }
    std::error_code ec;
    if (fs::exists(*_path, ec) && !fs::is_directory(*_path, ec)) {
        paramOops(
            fmt::format("I can't use \"{}\" as a path within your output directory because there's "
                        "already something there that is *not* a directory.",
                        _path->string()));
    }

    // Members are destroyed in reverse order, so the run goes first and its view outlives it.
    // Swapping the two declarations would reverse that.
    struct Run {
        std::unique_ptr<Scrollwick::View> view;
        Scrollwick run;
        explicit Run(const CmdKeep& options) : run(options) {}
    };
    // Run is built only now because it takes the options by reference, and _path has just reached
    // its final form.
    auto finished = std::make_shared<Run>(*this);
    if (_verbose) finished->view = std::make_unique<VerboseCliView>();
    else finished->view = std::make_unique<TerseCliView>();
    finished->run.addView(*finished->view);
    try {
        finished->run.export_();
    } catch (...) {
        util::Oops::fatal(std::current_exception(), this);
    }
    // The shared pointer to void remembers how to destroy a Run, so the type can stay local to
    // this function.
    _finishedRun = std::move(finished);
    return 0;
}

}  // namespace scrollwick::lib
