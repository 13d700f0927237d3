/*
 * Compares the usage text of the keep command with a full copy at the default width, then checks
 * rules that must hold at other widths. The name given to setParentName() goes in front of "keep"
 * and so affects where the synopsis wraps. Changing an option's description means changing the
 * expected text here, and possibly the line count at 200 columns.
 */
#include "scrollwick/lib/CommandSpec.hpp"

#include <gtest/gtest.h>

#include <sstream>

using scrollwick::lib::CommandSpec;

TEST(CommandSpec, UsageTextAtTheDefaultWidth) {
    CommandSpec spec;
    spec.setParentName("/opt/tool/bin/app");
    EXPECT_EQ(spec.qualifiedName(), "/opt/tool/bin/app keep");
    // The first synopsis line has 72 characters and would have 82 with " [-p=PATH]", so the rest
    // wraps to the column where the options began. Descriptions start at column 27, counted from
    // zero, and their continuation lines two further in. Options are sorted by letter, with -v
    // before -V.
    EXPECT_EQ(spec.usage(CommandSpec::DEFAULT_WIDTH),
              "Usage: /opt/tool/bin/app keep [-dfhnsvV] [-a=YYYY-MM-DD] [-b=YYYY-MM-DD]\n"
              "                              [-p=PATH] ZIPFILE OUTPUT_DIR\n"
              "      ZIPFILE              The export .zip file provided by ChatGPT\n"
              "      OUTPUT_DIR           The (top-level) directory that will be searched for\n"
              "                             previously kept conversations and under which in\n"
              "                             which new conversations will be kept.  If you are a\n"
              "                             user of Obsidian, this is your \"Vault\" directory.\n"
              "                             Use -p or --path to configure the subdirectory\n"
              "                             under this where new conversations will be stored.\n"
              "  -a, --after=YYYY-MM-DD   Only include conversations started ON or AFTER this\n"
              "                             date\n"
              "  -b, --before=YYYY-MM-DD  Only include conversations started BEFORE this date\n"
              "  -d, --dryrun             Only describe what will be done; do not write to\n"
              "                             filesystem\n"
              "  -f, --force              Always overwrite markdown files, even if the\n"
              "                             conversation has not been updated.\n"
              "  -h, --help               Show this help message and exit.\n"
              "  -n, --noscan             Do not scan the output directory for previously\n"
              "                             exported conversations\n"
              "  -p, --path=PATH          Subdirectory within OUTPUT_DIR where new\n"
              "                             conversations and the conversation index will be\n"
              "                             stored.  (default: output directory)\n"
              "  -s, --skip-archived      Don't include conversations that have been archived\n"
              "                             on ChatGPT\n"
              "  -v, --verbose            Enable verbose output\n"
              "  -V, --version            Print version information and exit.\n");
}

// No line passes the width, however narrow or wide the terminal is (below the smallest
// width the text keeps that one); a wider terminal takes fewer lines.
TEST(CommandSpec, UsageTextFollowsTheWidth) {
    CommandSpec spec;
    spec.setParentName("/usr/local/bin/scrollwick");
    // Larger than any real line count, so the first width passes the comparison below.
    std::size_t previousCount = 1000;
    // The widths must stay in ascending order, since each count is compared with that of the
    // narrower width before it.
    for (std::size_t width : {40u, 55u, 72u, 100u, 200u}) {
        std::istringstream lines(spec.usage(width));
        std::size_t count = 0;
        for (std::string line; std::getline(lines, line); ++count) {
            EXPECT_LE(line.size(), std::max(width, CommandSpec::MIN_WIDTH)) << line;
            // back() needs a non-empty line, so this also relies on the usage text having no blank
            // lines.
            EXPECT_NE(line.back(), ' ') << line;
        }
        EXPECT_LE(count, previousCount) << width;
        // After the loop this holds the count for width 200, which is 14: one synopsis line, one
        // for ZIPFILE, two for OUTPUT_DIR and ten for the options.
        previousCount = count;
    }
    EXPECT_EQ(spec.usage(40), spec.usage(CommandSpec::MIN_WIDTH));
    // At 200 columns: the synopsis and every entry on one line, but for OUTPUT_DIR's two.
    EXPECT_EQ(previousCount, 14u);
    // A top command without a name shows keep alone.
    EXPECT_TRUE(CommandSpec().usage(80).starts_with("Usage: keep [-dfhnsvV] [-a=YYYY-MM-DD] "));
}
