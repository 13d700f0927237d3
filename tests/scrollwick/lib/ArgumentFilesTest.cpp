#include "scrollwick/lib/ArgumentFiles.hpp"

#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

using scrollwick::lib::ArgumentFiles;
using Args = std::vector<std::string>;

namespace {

// "@" and the name: the argument that stands for an argument file.
std::string at(const std::string& name) {
    std::string argument = "@";
    argument += name;
    return argument;
}

}  // namespace

TEST(ArgumentFiles, SplitsAtWhiteSpaceWithQuotesAndComments) {
    EXPECT_EQ(ArgumentFiles::split("  -d\t--path=chats\n\nexport.zip  "),
              (Args{"-d", "--path=chats", "export.zip"}));
    EXPECT_EQ(ArgumentFiles::split("\"My Vault\" 'it''s' \"say \\\"hi\\\"\" x'y z'"),
              (Args{"My Vault", "its", "say \"hi\"", "xy z"}));
    EXPECT_EQ(ArgumentFiles::split("# the archive\n  # still a comment\n-n # not here\n\"\""),
              (Args{"-n", "#", "not", "here", ""}));
}

TEST(ArgumentFiles, ExpandsReadableFilesInPlaceUntilTheEndOfOptions) {
    testsupport::TempDir dir;
    std::string file = (dir.path() / "args").string();
    testsupport::writeFile(file, "-d --path chats\n");
    std::string withEnd = (dir.path() / "with-end").string();
    testsupport::writeFile(withEnd, "-- " + at(file) + "\n");

    EXPECT_EQ(ArgumentFiles::expand({"-v", at(file), "a.zip"}),
              (Args{"-v", "-d", "--path", "chats", "a.zip"}));
    // Nothing after "--" is expanded, also when the "--" came from a file; what a file
    // holds is not expanded again either.
    EXPECT_EQ(ArgumentFiles::expand({"--", at(file)}), (Args{"--", at(file)}));
    EXPECT_EQ(ArgumentFiles::expand({at(withEnd), at(file)}), (Args{"--", at(file), at(file)}));
    // A name that is no readable file, and a lone "@", stay as typed.
    std::string missing = at((dir.path() / "missing").string());
    std::string folder = at(dir.path().string());
    EXPECT_EQ(ArgumentFiles::expand({missing, folder, "@"}), (Args{missing, folder, "@"}));
}
