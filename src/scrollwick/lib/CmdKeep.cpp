/*
 * Derives the effective paths of a run from the stored options and formats those options for
 * reports. The path getters build on each other: conversationDirectory() starts from
 * outputDirectory() and so fails with it when no output directory is set. toString() catches that
 * failure for each path separately, which lets a report print at any stage of filling the options.
 */
#include "scrollwick/lib/CmdKeep.hpp"

#include <fmt/format.h>

#include <functional>

#include "util/Exceptions.hpp"
#include "util/Paths.hpp"

namespace scrollwick::lib {

namespace {

std::string optionalDate(const std::optional<CmdKeep::Date>& date) {
    return date ? "Optional[" + date->toString() + "]" : "Optional.empty";
}

std::string_view flag(bool value) { return value ? "true" : "false"; }

// An error report must come out even when a path cannot be completed.
std::string pathText(const std::function<std::filesystem::path()>& path) {
    // The getter runs inside this try because callers pass it as a function; a path computed
    // beforehand would throw while the arguments of toString() are still being built.
    try {
        return path().native();
    } catch (const util::Error&) {
        return "null";
    }
}

}  // namespace

const CmdKeep::Path& CmdKeep::zipPath() const {
    if (!_zipPath) throw util::MissingValueError("The export archive is not set");
    return *_zipPath;
}

CmdKeep::Path CmdKeep::outputDirectory() const {
    if (!_outputDirectory) throw util::MissingValueError("The output directory is not set");
    return util::paths::absolute(*_outputDirectory);
}

// Without _path an empty path is resolved, which leaves the output directory itself.
CmdKeep::Path CmdKeep::conversationDirectory() const {
    return util::paths::absolute(util::paths::resolve(outputDirectory(), _path.value_or(Path())));
}

std::string CmdKeep::toString() const {
    return fmt::format(
        "      Zip path: {}\n     Vault dir: {}\n         After: {}\n        Before: {}\n"
        "        Dryrun: {}\n         Force: {}\n        Noscan: {}\n          Path: {}\n"
        " Skip-Archived: {}\n       Verbose: {}\n",
        _zipPath ? _zipPath->native() : std::string("null"), pathText([this] { return outputDirectory(); }),
        optionalDate(_after), optionalDate(_before), flag(_dryrun), flag(_force), flag(_noscan),
        pathText([this] { return conversationDirectory(); }), flag(_skipArchived), flag(_verbose));
}

}  // namespace scrollwick::lib
