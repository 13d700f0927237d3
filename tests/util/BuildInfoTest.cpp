/*
 * Checks how BuildInfo reads version and timestamp from property texts. Most tests hand it a
 * lookup made by resources instead of the embedded texts, so they control both files. Faults that
 * a caller can catch are tested with EXPECT_THROW; those that end the process run in a child
 * through statusOfReportedFailure, which returns the child's exit status.
 */
#include "util/BuildInfo.hpp"

#include "support/TestSupport.hpp"
#include "util/ChildProcess.hpp"
#include "util/Exceptions.hpp"

#include <gtest/gtest.h>

#include <map>

namespace fs = std::filesystem;
using namespace std::chrono;
using util::BuildInfo;

namespace {

// The lookup keeps its own copy of the map, so it stays valid after this function returns. A name
// not in the map gives std::nullopt, which stands for a missing resource, unlike an empty text.
BuildInfo::ResourceLookup resources(std::map<std::string, std::string> texts) {
    return [texts](std::string_view name) -> std::optional<std::string> {
        auto it = texts.find(std::string(name));
        if (it == texts.end()) return std::nullopt;
        return it->second;
    };
}

// Builds the expected instants in UTC by plain calendar arithmetic, independently of the parser
// under test.
sys_seconds instant(int y, unsigned m, unsigned d, int h, int min, int s) {
    return sys_days{year{y} / month{m} / day{d}} + hours{h} + minutes{min} + seconds{s};
}

// Runs in a child whose error reports go below a temporary Documents folder.
int statusOfReportedFailure(const std::function<void()>& failing) {
    testsupport::TempDir work;
    testsupport::FakeUserDirs dirs(work.path());
    return testsupport::runInChild([&] {
               // Must run before the failing code, so that its report goes to the temporary
               // folder.
               dirs.activate();
               failing();
           })
        .status;
}

}  // namespace

TEST(BuildInfo, EmbeddedResourcesHoldTheBuildSettings) {
    // In a child: a fault here would end the process through the error reporter.
    EXPECT_EQ(statusOfReportedFailure([] {
                  BuildInfo info;
                  bool ok = info.version() == "1.0.0" && info.timestamp() == instant(2024, 9, 29, 17, 9, 13);
                  // The comparison reaches the parent as the exit status, 0 for a match and 1 for
                  // wrong values. Any other status means that the child ended before this line.
                  std::_Exit(ok ? 0 : 1);
              }),
              0);
    // ASSERT guards the dereference in the next line.
    ASSERT_TRUE(BuildInfo::embeddedResource("git.properties").has_value());
    EXPECT_NE(BuildInfo::embeddedResource("git.properties")->find("git.commit.id="), std::string::npos);
}

// Both texts set sw.version, and the later one wins with 2.0.1 over 0.9. The texts also hold a
// comment, a blank line, CRLF line ends and spaces around the key and value, none of which may
// disturb the result.
TEST(BuildInfo, SecondResourceWinsAndMissingKeysGiveNothing) {
    BuildInfo info(resources({{"git.properties", "# comment\nsw.version=0.9\ngit.branch=main\n"},
                              {"scrollwick.properties", "\r\n  sw.version = 2.0.1\r\n"}}));
    EXPECT_EQ(info.version(), "2.0.1");
    EXPECT_EQ(info.timestamp(), std::nullopt);
    BuildInfo empty(resources({{"git.properties", ""}, {"scrollwick.properties", ""}}));
    EXPECT_EQ(empty.version(), std::nullopt);
}

// Here "git.properties" is absent, not empty, and the constructor itself must throw.
TEST(BuildInfo, MissingResourceReachesTheCaller) {
    EXPECT_THROW(BuildInfo(resources({{"scrollwick.properties", "sw.version=1\n"}})),
                 util::MissingValueError);
}

TEST(BuildInfo, ParsesTimestamps) {
    struct Case {
        const char* text;
        sys_seconds expected;
    };
    // The offset is subtracted to get UTC: 17:09:13 at -0400 is 21:09:13, and 01:00 at +0130 falls
    // on 23:30 of the day before. Hour 24 counts as hour 0 of the same day, not of the next. A
    // year may have three digits.
    const Case cases[] = {
        {"2024.09.29.17.09.13.+0000", instant(2024, 9, 29, 17, 9, 13)},
        {"2024.09.29.24.00.00.+0000", instant(2024, 9, 29, 0, 0, 0)},
        {"2024.09.29.00.30.00.+0000", instant(2024, 9, 29, 0, 30, 0)},
        {"2024.09.29.17.09.13.-0400", instant(2024, 9, 29, 21, 9, 13)},
        {"2024.01.01.01.00.00.+0130", instant(2023, 12, 31, 23, 30, 0)},
        {"999.02.28.12.00.00.+0000", instant(999, 2, 28, 12, 0, 0)},
    };
    for (const Case& c : cases) EXPECT_EQ(BuildInfo::parseTimestamp(c.text), c.expected) << c.text;

    // Each text breaks one rule, such as a missing or short offset, a one-digit month, a trailing
    // space, an impossible date or an hour above 24.
    for (const char* bad :
         {"2024.09.29.17.09.13", "2024.9.29.17.09.13.+0000", "2024.09.29.17.09.13.+000",
          "2024.09.29.17.09.13.+0000 ", "2024.13.01.00.00.00.+0000", "2024.02.30.00.00.00.+0000",
          "2024.09.29.25.00.00.+0000", "2024.09.29.17.60.00.+0000", ".09.29.17.09.13.+0000",
          "2024-09-29T17:09:13Z", ""}) {
        EXPECT_THROW(BuildInfo::parseTimestamp(bad), util::RangeError) << bad;
    }
}

TEST(BuildInfo, MalformedTextsEndInTheErrorReporter) {
    std::map<std::string, std::string> texts;
    // A line without "=" and a line with an empty key are both errors. Called directly,
    // parseProperties throws to its caller.
    EXPECT_THROW(BuildInfo::parseProperties("sw.version\n", "x", texts), util::IoError);
    EXPECT_THROW(BuildInfo::parseProperties("=1\n", "x", texts), util::IoError);

    // The same kind of fault met by the constructor ends the child with status 4 instead of
    // reaching the caller.
    EXPECT_EQ(
        statusOfReportedFailure([] {
            BuildInfo(resources({{"git.properties", "not a property\n"}, {"scrollwick.properties", ""}}));
        }),
        4);
    EXPECT_EQ(statusOfReportedFailure([] {
                  BuildInfo info(resources(
                      {{"git.properties", ""}, {"scrollwick.properties", "sw.timestamp=2024.09.29\n"}}));
                  // The property line is well formed, but its value is only a date, so the fault
                  // lies in the timestamp.
                  info.timestamp();
              }),
              4);
}
