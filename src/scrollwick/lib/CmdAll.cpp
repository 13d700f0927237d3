/*
 * Turns build information into the lines that CommandLine prints for a version request. The lines
 * still carry console markup, which the caller has to render.
 */
#include "scrollwick/lib/CmdAll.hpp"

#include "scrollwick/helpers/DateTimeHelper.hpp"
#include "util/BuildInfo.hpp"
#include "util/Product.hpp"

#include <fmt/format.h>

namespace scrollwick::lib {

std::vector<std::string> CmdAll::VersionProvider::getVersion() const { return linesOf(util::BuildInfo()); }

// A missing version or timestamp is replaced by a placeholder text, so the result has three
// entries in every case, the last one empty.
std::vector<std::string> CmdAll::VersionProvider::linesOf(const util::BuildInfo& info) {
    auto timestamp = info.timestamp();
    auto version = info.version();
    return {
        fmt::format("@|bold,white {} version {}|@", util::product::DISPLAY_NAME,
                    version.value_or("(undefined)")),
        timestamp ? "Built " + helpers::DateTimeHelper::toVerboseLocalDate(*timestamp)
                  : std::string("(Build time not set)"),
        "",
    };
}

}  // namespace scrollwick::lib
