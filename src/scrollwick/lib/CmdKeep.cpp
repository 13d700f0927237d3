#include "scrollwick/lib/CmdKeep.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <functional>

#include "util/Exceptions.hpp"
#include "util/Paths.hpp"

namespace scrollwick::lib {

namespace {

// The ISO form yyyy-MM-dd; a year beyond four digits carries its sign.
std::string isoDate(const std::chrono::year_month_day& date) {
    int year = static_cast<int>(date.year());
    unsigned month = static_cast<unsigned>(date.month());
    unsigned day = static_cast<unsigned>(date.day());
    std::string yearText;
    if (std::abs(year) < 1000) yearText = fmt::format("{}{:04}", year < 0 ? "-" : "", std::abs(year));
    else yearText = fmt::format("{}{}", year > 9999 ? "+" : "", year);
    return fmt::format("{}-{:02}-{:02}", yearText, month, day);
}

std::string optionalDate(const std::optional<std::chrono::year_month_day>& date) {
    return date ? "Optional[" + isoDate(*date) + "]" : "Optional.empty";
}

std::string_view flag(bool value) { return value ? "true" : "false"; }

// An error report must come out even when a path cannot be completed.
std::string pathText(const std::function<std::filesystem::path()>& path) {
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
