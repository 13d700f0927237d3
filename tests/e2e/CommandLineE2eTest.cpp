// The program's first argument, the keep command's parameters and its exit statuses, seen
// from outside: the real binary, run in a temporary folder.
#include "e2e/E2eFixture.hpp"
#include "scrollwick/lib/CommandSpec.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace e2e {
namespace {

namespace fs = std::filesystem;

// The line break right after the opening parenthesis is part of the string and gives the empty
// line below the version. The text also ends with an empty line. This is the form without styles,
// for output that is not a terminal.
const std::string HELP_BODY = R"(
Scrollwick is a simple tool that converts ChatGPT conversation export
files into local Markdown (text) files.  This is useful for a few
reasons:

    - Local files can be easily searched.  ChatGPT does not provide
      a search option.
    - Markdown files are just text, so you have no software
      "lock-in." If OpenAI shuts down ChatGPT for any reason, you
      won't lose your conversations.
    - For folks who use "second brain" applications (like Obsidian,
      which I use), it's useful to link to conversations from other
      documents and notes.
    - You can organize your converted conversations into whatever
      directory structure makes sense to you, rather than simply a
      big list to scroll through.  When you run Scrollwick again, it
      will find previously exported conversations and update them in
      place, wherever you moved them (within the target directory).
    - Past conversations can be useful.  It's nice to have a backup!
    - Your past conversations are YOUR data.  Why not have control
      of them?

Scrollwick has one "subcommand":

    - keep converts your exported ChatGPT conversations into local
      Markdown files.

For more details about this subcommand, type:
    scrollwick keep --help

And for more about Scrollwick, please visit
https://www.example.org/scrollwick

)";

// The date depends on the time zone the program runs in. Help prints this directly before
// HELP_BODY, while the version option of keep adds one more line break.
const std::string VERSION_UTC = "Scrollwick version 1.0.0\nBuilt September 29, 2024\n";

// Adds nothing to E2eTest but a suite name. Each test gets a new fixture object.
class CommandLineE2e : public E2eTest {};

// Only the exact word "keep" in first place selects the command: other letter case, a leading
// blank, a longer word or an option before it all lead to the general help, with status 0 and not
// an error.
TEST_F(CommandLineE2e, HelpForEveryFirstArgumentButKeep) {
    const std::vector<std::vector<std::string>> cases = {
        {},       {"Keep"},          {"-v", "keep"}, {"--help"}, {"-h"}, {"--version"},
        {"help"}, {"@args", "keep"}, {"keep2"},      {" keep"},
    };
    // The file exists and holds "keep", so the "@args" case shows that a first argument is not
    // replaced by a file's content. After keep such a file is expanded, as ParameterErrors shows.
    testsupport::writeFile(work() / "args", "keep\n");
    for (const auto& args : cases) {
        RunResult r = run(args);
        EXPECT_EQ(r.status, 0) << testing::PrintToString(args);
        EXPECT_EQ(r.out, VERSION_UTC + HELP_BODY) << testing::PrintToString(args);
        EXPECT_EQ(r.err, "");
    }
}

// The second argument of run() makes standard output a terminal. Only samples of the text are
// compared here, since the full wording is covered by the plain form.
TEST_F(CommandLineE2e, HelpOnATerminalIsStyledAndShowsTheBuildDateOfTheLocalZone) {
    tz = "Pacific/Kiritimati";  // UTC+14: the build instant falls on the next day there
    RunResult r = run({}, true);
    EXPECT_EQ(r.status, 0);
    // In these sequences 1 is bold, 37 white and 32 green, and 0 switches the style off. The reset
    // comes before the line break, so no style runs on into the next line.
    EXPECT_TRUE(
        r.out.starts_with("\x1b[1;37mScrollwick version 1.0.0\x1b[0m\n"
                          "Built September 30, 2024\n\nScrollwick is a simple tool"))
        << r.out;
    EXPECT_NE(r.out.find("\x1b[1mScrollwick has one \"subcommand\":\x1b[0m\n"), std::string::npos);
    EXPECT_NE(r.out.find("    - \x1b[1;32mkeep\x1b[0m converts"), std::string::npos);
    EXPECT_NE(r.out.find("    \x1b[1mscrollwick keep --help\x1b[0m\n"), std::string::npos);
    EXPECT_TRUE(r.out.ends_with("\x1b[1mhttps://www.example.org/scrollwick\x1b[0m\n\n"));
}

// Help wins over the version in either order and also in the joined form -hV. Both end with status
// 0 and leave standard error empty.
TEST_F(CommandLineE2e, UsageAndVersionOfKeep) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    // Laid out for the default width, which applies because these runs have no terminal.
    const std::string usage = keepUsage();
    const Case cases[] = {
        {{"keep", "-h"}, usage},
        {{"keep", "--help"}, usage},
        {{"keep", "-V"}, VERSION_UTC + "\n"},
        {{"keep", "--version"}, VERSION_UTC + "\n"},
        {{"keep", "-h", "-V"}, usage},
        {{"keep", "-V", "-h"}, usage},
        {{"keep", "-hV"}, usage},
        // Help does not need the parameters, but the parameters given are still checked.
        {{"keep", "-h", "a.zip"}, usage},
    };
    // Needed by the last case: even with -h a zip file that is named must exist. An empty one is
    // enough, as its content is not read.
    testsupport::writeFile(work() / "a.zip", "");
    for (const Case& c : cases) {
        RunResult r = run(c.args);
        EXPECT_EQ(r.status, 0) << testing::PrintToString(c.args);
        EXPECT_EQ(r.out, c.out) << testing::PrintToString(c.args);
        EXPECT_EQ(r.err, "") << testing::PrintToString(c.args);
    }
    // The usage line shows the program by its full path with symbolic links resolved, which is why
    // the expected text is built from the canonical path.
    EXPECT_TRUE(usage.starts_with("Usage: " + fs::canonical(SW_BINARY).string() + " keep "));
}

// Every refused command line: the message, an empty line, the usage text, status 2, and
// nothing on standard output. The first refused argument is the one reported.
TEST_F(CommandLineE2e, ParameterErrors) {
    // The messages show file arguments as absolute paths below the working folder, so this prefix
    // goes into the expected texts.
    const std::string w = work().string();
    testsupport::writeFile(work() / "a.zip", "not looked at yet");
    testsupport::writeFile(work() / "file", "");
    // Creates a plain file inside the vault, for the case that names it as the folder for new
    // notes.
    testsupport::writeFile(work() / "vault" / "notes", "");
    // A folder with a zip file's name: what is found at the path counts, not its ending.
    fs::create_directories(work() / "folder.zip");
    // The quotes keep "Jan 5" together, so @args stands for the two arguments --after and Jan 5.
    testsupport::writeFile(work() / "args", "--after 'Jan 5'\n");

    // Shared by cases that differ in their other arguments, to show that these do not change which
    // error is reported.
    const std::string noZip = "I can't find the chat export file named \"" + w +
                              "/missing.zip\".  Please check that the name and path are "
                              "correct and try again.";
    const std::string badAfter =
        "I don't understand the start date \"Jan 5\" from which you "
        "want conversations.  Please use YYYY-MM-DD format.";
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Some rows differ in one detail. An empty ZIPFILE resolves to the working folder, hence the
    // directory message. The zip path keeps its "./", whereas the -p path is normalized: ".." from
    // the vault gives the working folder. "../vaultx" begins with the vault's name as text but is
    // a sibling, so folders must be compared by whole names. "-odd.zip" is read as joined short
    // options and fails at "o". In "-dnd" the second "d" is the repeat. "-dp" ends in an option
    // whose value is then missing.
    const Case cases[] = {
        {{"keep"}, "Missing required parameters: \"ZIPFILE\", \"OUTPUT_DIR\"."},
        {{"keep", "a.zip"}, "Missing required parameter: \"OUTPUT_DIR\"."},
        {{"keep", "a.zip", "vault", "extra"}, "I don't know what to do with the extra parameter \"extra\"."},
        {{"keep", "missing.zip", "vault"}, noZip},
        {{"keep", "./missing.zip", "vault"},
         "I can't find the chat export file named \"" + w +
             "/./missing.zip\".  Please check that the name and path are correct and try again."},
        {{"keep", "", "vault"},
         "I looked for the chat export named \"" + w + "\", but found a directory there instead."},
        {{"keep", "folder.zip", "vault"},
         "I looked for the chat export named \"" + w + "/folder.zip\", but found a directory there instead."},
        {{"keep", "a.zip", "file"},
         "I can't use \"" + w +
             "/file\" as an output directory because there's already something there that is "
             "*not* a directory."},
        {{"keep", "--after", "Jan 5", "a.zip", "vault"}, badAfter},
        {{"keep", "-a", "2024-13-01", "a.zip", "vault"},
         "I don't understand the start date \"2024-13-01\" from which you want conversations.  "
         "Please use YYYY-MM-DD format."},
        {{"keep", "a.zip", "vault", "-bJan 5"},
         "I don't understand the end date \"Jan 5\" up to which you want conversations.  "
         "Please use YYYY-MM-DD format."},
        // Argument order decides which refused value is reported.
        {{"keep", "--after=Jan 5", "missing.zip", "vault"}, badAfter},
        {{"keep", "missing.zip", "vault", "--after=Jan 5"}, noZip},
        {{"keep", "missing.zip", "--bogus"}, noZip},
        {{"keep", "@args", "missing.zip", "vault"}, badAfter},
        // The directory for new notes is checked only once everything else was accepted.
        {{"keep", "-p", "..", "a.zip", "vault"},
         "The path you specified for new conversations (\"" + w +
             "\") is not inside of the output directory (\"" + w +
             "/vault\").  Please adjust your settings and try again."},
        {{"keep", "a.zip", "vault", "--path=../vaultx"},
         "The path you specified for new conversations (\"" + w +
             "/vaultx\") is not inside of the output directory (\"" + w +
             "/vault\").  Please adjust your settings and try again."},
        {{"keep", "-pnotes", "a.zip", "vault"},
         "I can't use \"" + w +
             "/vault/notes\" as a path within your output directory because there's already "
             "something there that is *not* a directory."},
        {{"keep", "-p", "..", "missing.zip", "vault"}, noZip},
        // The parser's own refusals.
        {{"keep", "--bogus", "a.zip", "vault"}, "Unknown option: \"--bogus\"."},
        {{"keep", "--dry", "a.zip", "vault"}, "Unknown option: \"--dry\"."},
        {{"keep", "-dx", "a.zip", "vault"}, "Unknown option: \"-x\" in \"-dx\"."},
        {{"keep", "-odd.zip", "vault"}, "Unknown option: \"-o\" in \"-odd.zip\"."},
        {{"keep", "-d", "-d", "a.zip", "vault"}, "The option \"--dryrun\" may be given only once."},
        {{"keep", "-dnd", "a.zip", "vault"}, "The option \"--dryrun\" may be given only once."},
        {{"keep", "--path=x", "a.zip", "vault", "-p", "y"},
         "The option \"--path=PATH\" may be given only once."},
        {{"keep", "--force=yes", "a.zip", "vault"},
         "The option \"--force\" takes no value: \"--force=yes\"."},
        {{"keep", "a.zip", "vault", "--path"}, "The option \"--path=PATH\" needs a value (PATH)."},
        {{"keep", "a.zip", "vault", "-dp"}, "The option \"--path=PATH\" needs a value (PATH)."},
    };
    // The same for all rows, because the usage does not depend on what was refused. It is laid out
    // for the default width.
    const std::string usage = keepUsage();
    for (const Case& c : cases) {
        RunResult r = run(c.args);
        EXPECT_EQ(r.status, 2) << testing::PrintToString(c.args);
        // Comparing the whole of standard error also proves that just one error is reported, even
        // where several arguments are wrong.
        EXPECT_EQ(r.err, c.message + "\n\n" + usage) << testing::PrintToString(c.args);
        EXPECT_EQ(r.out, "") << testing::PrintToString(c.args);
    }
}

// Both streams are terminals here, and the error text is expected in r.out. The colour is reset
// after the message's line break, so the usage below is printed in the normal style.
TEST_F(CommandLineE2e, ParameterErrorOnATerminalIsRedAndFollowsTheTerminalWidth) {
    RunSpec spec;
    spec.args = {"keep"};
    spec.stdoutTerminal = true;
    spec.stderrTerminal = true;
    spec.terminalColumns = 100;
    RunResult r = run(spec);
    // The expected usage comes from the program's own CommandSpec, given the same parent name, so
    // the test does not repeat the layout for 100 columns.
    scrollwick::lib::CommandSpec keep;
    keep.setParentName(fs::canonical(SW_BINARY).string());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "\x1b[31mMissing required parameters: \"ZIPFILE\", \"OUTPUT_DIR\".\n\x1b[0m\n" +
                         keep.usage(100));
    // Makes sure that the comparison above means something: if both widths gave the same text, it
    // would pass even for a program that ignores the terminal.
    EXPECT_NE(keep.usage(100), keep.usage(80));
}

}  // namespace
}  // namespace e2e
