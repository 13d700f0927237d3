/*
 * Checks the version lines by handing CmdAll::VersionProvider::linesOf() a util::BuildInfo made
 * from literal property text, once with version and time set and once with neither, and then asks
 * getVersion() about the real build.
 */
#include "scrollwick/lib/CmdAll.hpp"

#include "scrollwick/helpers/DateTimeHelper.hpp"
#include "util/BuildInfo.hpp"

#include <gtest/gtest.h>

using scrollwick::lib::CmdAll;

namespace {

util::BuildInfo buildInfoWith(std::string settings) {
    // The lambda holds its own copy of settings, because the BuildInfo outlives this function's
    // parameter.
    return util::BuildInfo([settings](std::string_view name) -> std::optional<std::string> {
        if (name == "git.properties") return "git.branch=main\n";
        return settings;
    });
}

}  // namespace

TEST(CmdAllVersionProvider, VersionAndBuildLinesThenAnEmptyLine) {
    using Lines = std::vector<std::string>;
    // 22:30 at offset -0300 is 01:30 UTC on the following day, hence February 1 plus one hour and
    // thirty minutes.
    EXPECT_EQ(CmdAll::VersionProvider::linesOf(buildInfoWith("sw.version=2.3.4\n"
                                                             "sw.timestamp=2024.01.31.22.30.00.-0300\n")),
              (Lines{"@|bold,white Scrollwick version 2.3.4|@",
                     "Built " + scrollwick::helpers::DateTimeHelper::toVerboseLocalDate(
                                    std::chrono::sys_days{std::chrono::February / 1 / 2024} +
                                    std::chrono::hours{1} + std::chrono::minutes{30}),
                     ""}));
    EXPECT_EQ(CmdAll::VersionProvider::linesOf(buildInfoWith("# nothing set\n")),
              (Lines{"@|bold,white Scrollwick version (undefined)|@", "(Build time not set)", ""}));
    // The build of this program.
    EXPECT_EQ(CmdAll::VersionProvider().getVersion().front(), "@|bold,white Scrollwick version 1.0.0|@");
}
