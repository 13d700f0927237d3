#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace util {

// The version and build time that the build fixed into the executable, read from the
// resources "git.properties" and "scrollwick.properties" (the latter wins on a shared key).
class BuildInfo {
public:
    // The text of a resource by name, or nothing when the build did not place it.
    using ResourceLookup = std::function<std::optional<std::string>(std::string_view name)>;

    // From the resources compiled into the executable. A resource that cannot be read
    // ends the program through the fatal error reporter; a missing one throws
    // MissingValueError to the caller.
    BuildInfo();
    explicit BuildInfo(const ResourceLookup& lookup);

    std::optional<std::string> version() const;
    // The build instant; a malformed value ends the program through the fatal error reporter.
    std::optional<std::chrono::sys_seconds> timestamp() const;

    // The resources compiled into the executable.
    static std::optional<std::string> embeddedResource(std::string_view name);
    // "u.MM.dd.kk.mm.ss.Z", for example "2024.09.29.17.09.13.+0000"; throws RangeError
    // when the text does not fit.
    static std::chrono::sys_seconds parseTimestamp(std::string_view text);
    // Key-value lines separated by "="; blank lines and lines beginning with "#" are
    // skipped. Throws IoError for a line that is neither.
    static void parseProperties(std::string_view text, std::string_view name,
                                std::map<std::string, std::string>& into);

private:
    std::map<std::string, std::string> _props;
};

}  // namespace util
