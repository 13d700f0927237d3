/*
 * Feeds argument lists to CommandLine::parse() and checks both the request it returns and the
 * values it leaves in a CmdKeep. The fixture supplies an existing archive file and output folder,
 * and its parse() puts the "keep" command in front of the arguments. The tests go from flags and
 * option values through the placing of parameters and "--" to help, argument files and errors.
 * None of them calls CmdKeep::call(), so no conversation is converted.
 */
#include "scrollwick/lib/CommandLine.hpp"

#include "scrollwick/lib/ParameterError.hpp"
#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <chrono>

using scrollwick::lib::CmdKeep;
using scrollwick::lib::CommandLine;
using scrollwick::lib::ParameterError;
namespace fs = std::filesystem;

namespace {

class CommandLineParse : public ::testing::Test {
protected:
    // An empty file will do as the archive, because parsing does not read its contents. The
    // members below are initialized before this body runs, so zip and vault are ready to use.
    CommandLineParse() {
        testsupport::writeFile(zip, "");
        fs::create_directories(vault);
    }

    CommandLine::Request parse(std::vector<std::string> args, CmdKeep& keep) {
        args.insert(args.begin(), "keep");
        return CommandLine().parse(args, keep);
    }

    testsupport::TempDir dir;
    std::string zip = (dir.path() / "export.zip").string();
    std::string vault = (dir.path() / "vault").string();
};

TEST_F(CommandLineParse, FlagsSeparateOrClustered) {
    // All four spellings must set the same five flags. The check after the loop parses without
    // flags, to show that they are off unless asked for.
    for (const auto& flags : std::vector<std::vector<std::string>>{
             {"-dnvfs"},
             {"-d", "-n", "-v", "-f", "-s"},
             {"-dn", "-vfs"},
             {"--dryrun", "--noscan", "--verbose", "--force", "--skip-archived"}}) {
        CmdKeep keep;
        std::vector<std::string> args = flags;
        args.push_back(zip);
        args.push_back(vault);
        EXPECT_EQ(parse(args, keep), CommandLine::Request::Run);
        EXPECT_TRUE(keep.dryrun() && keep.noscan() && keep.verbose() && keep.force() && keep.skipArchived())
            << testing::PrintToString(flags);
    }
    CmdKeep none;
    parse({zip, vault}, none);
    EXPECT_FALSE(none.dryrun() || none.noscan() || none.verbose() || none.force() || none.skipArchived());
}

TEST_F(CommandLineParse, ValuesNextAttachedOrAfterEquals) {
    // In a cluster, "p" takes whatever follows it as its value: "-dpchats" is -d and -p with
    // "chats". When "p" comes last, as in "-dp", the next argument is the value.
    for (const auto& path : std::vector<std::vector<std::string>>{{"-p", "chats"},
                                                                  {"-pchats"},
                                                                  {"-p=chats"},
                                                                  {"--path=chats"},
                                                                  {"--path", "chats"},
                                                                  {"-dpchats"},
                                                                  {"-dp", "chats"}}) {
        CmdKeep keep;
        std::vector<std::string> args = path;
        args.push_back(zip);
        args.push_back(vault);
        parse(args, keep);
        EXPECT_EQ(keep.conversationDirectory(), fs::path(vault) / "chats") << testing::PrintToString(path);
    }
    // Only an attached value loses its "="; as the next argument it is the value itself.
    CmdKeep keep;
    parse({"-p", "=chats", "--after=2024-01-05", "-b", "2024-02-01", zip, vault}, keep);
    EXPECT_EQ(keep.conversationDirectory(), fs::path(vault) / "=chats");
    using namespace std::chrono;
    EXPECT_EQ(keep.after(), year_month_day(2024y, January, 5d));
    EXPECT_EQ(keep.before(), year_month_day(2024y, February, 1d));
}

TEST_F(CommandLineParse, ParametersAnywhereAndAfterDoubleDash) {
    testsupport::writeFile(dir.path() / "-odd.zip", "");
    CmdKeep keep;
    // Flags may stand before, between and after the two parameters, which are told apart by their
    // order alone: archive first, output directory second.
    parse({zip, "-d", vault, "-n"}, keep);
    EXPECT_EQ(keep.zipPath(), fs::path(zip));
    EXPECT_EQ(keep.outputDirectory(), fs::path(vault));
    EXPECT_TRUE(keep.dryrun() && keep.noscan());

    fs::path previous = fs::current_path();
    // The names must be relative for this case: an absolute path begins with a slash and could not
    // be mistaken for an option.
    fs::current_path(dir.path());
    CmdKeep dashed;
    // EXPECT_NO_THROW also catches a failure, so the next line still restores the working folder
    // for later tests.
    EXPECT_NO_THROW(parse({"-d", "--", "-odd.zip", "vault"}, dashed));
    fs::current_path(previous);
    // The archive path stays as typed; the output directory is made absolute.
    EXPECT_EQ(dashed.zipPath(), fs::path("-odd.zip"));
    EXPECT_EQ(dashed.outputDirectory(), fs::path(vault));
}

TEST_F(CommandLineParse, AfterDoubleDashAnOptionIsASurplusParameter) {
    CmdKeep keep;
    try {
        // The two parameters are already taken by zip and vault, so "-d" becomes a third one. The
        // checks after the catch show that it did not switch on dryrun and that the archive was
        // stored before the refusal.
        parse({"--", zip, vault, "-d"}, keep);
        FAIL();
    } catch (const ParameterError& e) {
        EXPECT_EQ(std::string(e.what()), "I don't know what to do with the extra parameter \"-d\".\n");
    }
    EXPECT_FALSE(keep.dryrun());
    EXPECT_EQ(keep.zipPath(), fs::path(zip));
}

TEST_F(CommandLineParse, HelpAndVersionNeedNoParameters) {
    CmdKeep keep;
    EXPECT_EQ(parse({"-h"}, keep), CommandLine::Request::Help);
    EXPECT_EQ(parse({"--version"}, keep), CommandLine::Request::Version);
    CmdKeep both;
    // Help wins over version, even when version is given first.
    EXPECT_EQ(parse({"-V", "--help"}, both), CommandLine::Request::Help);
    CmdKeep refused;
    // Asking for help does not turn off the checks: an archive that is given must still exist.
    EXPECT_THROW(parse({"-h", (dir.path() / "missing.zip").string()}, refused), ParameterError);
}

TEST_F(CommandLineParse, ArgumentFilesStandForTheirArguments) {
    fs::path args = dir.path() / "args";
    // The quotes keep the archive path one argument even if the temporary folder's name contains a
    // blank.
    testsupport::writeFile(args, "--dryrun\n\"" + zip + "\"\n");
    CmdKeep keep;
    parse({"@" + args.string(), vault}, keep);
    EXPECT_TRUE(keep.dryrun());
    EXPECT_EQ(keep.zipPath(), fs::path(zip));
}

TEST_F(CommandLineParse, ErrorsNameTheKeepCommandAndEndWithALineBreak) {
    // A named parser instead of the fixture's parse(), whose CommandLine is a temporary: the error
    // refers to the parser's own keepSpec(), which must still exist in the handler.
    CommandLine parser;
    parser.setCommandName("/opt/bin/scrollwick");
    CmdKeep keep;
    try {
        // Both parameters are missing as well, but the unreadable date is what gets reported.
        parser.parse({"keep", "--after", "Jan 5"}, keep);
        FAIL();
    } catch (const ParameterError& e) {
        EXPECT_EQ(e.command(), &parser.keepSpec());
        EXPECT_EQ(std::string(e.what()),
                  "I don't understand the start date \"Jan 5\" from which you want "
                  "conversations.  Please use YYYY-MM-DD format.\n");
        EXPECT_EQ(e.command()->qualifiedName(), "/opt/bin/scrollwick keep");
    }
}

}  // namespace
