#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace util {
class BuildInfo;
}

namespace scrollwick::lib {

// The top command of the command line. Its only subcommand is keep (CmdKeep); it has no
// options of its own. Its displayed name is empty until the program entry gives it the
// name under which the program was started.
class CmdAll {
public:
    static constexpr std::string_view NAME = "";

    // The version lines, in console markup: the version, the build date and an empty line.
    class VersionProvider {
    public:
        // Reads the build information afresh on every call.
        std::vector<std::string> getVersion() const;
        // The lines for this build information.
        static std::vector<std::string> linesOf(const util::BuildInfo& info);
    };
};

}  // namespace scrollwick::lib
