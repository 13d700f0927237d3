/*
 * Checks how the program's name is found by taking the known arguments off the end of the full
 * command line. The first test feeds in fixed lines; the second compares with what Linux reports
 * about this very process under /proc.
 */
#include "util/Invocation.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using util::Invocation;

TEST(Invocation, NameFromCommandLine) {
    struct Case {
        const char* commandLine;
        std::vector<std::string> args;
        const char* name;
    };
    // In the first row " keep a.zip out" is cut from the end, so blanks inside the program's path
    // do no harm.
    const Case cases[] = {
        {"/opt/tool/bin/app keep a.zip out", {"keep", "a.zip", "out"}, "/opt/tool/bin/app"},
        {"/opt/tool/bin/app ", {}, "/opt/tool/bin/app"},
        {"/opt/my tool/app keep x", {"keep", "x"}, "/opt/my tool/app"},
        // The system reports an argument differently: the whole line, untrimmed.
        {"/opt/tool/bin/app keep ?.zip ", {"keep", "\xE2\x82\xAC.zip"}, "/opt/tool/bin/app keep ?.zip "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Invocation::nameFrom(c.commandLine, c.args), c.name) << c.commandLine;
}

TEST(Invocation, ReadsTheProcessCommandLine) {
    // The arguments this test program was given, as the system delivered them.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> args;
    std::string arg;
    std::getline(in, arg, '\0');  // the program's own name
    while (std::getline(in, arg, '\0')) args.push_back(arg);

    std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string joined;
    for (const std::string& a : args) joined += " " + a;
    // Without arguments the command line still ends in one blank, which get() has to drop.
    EXPECT_EQ(Invocation::commandLine(), exe + (args.empty() ? " " : joined));
    EXPECT_EQ(Invocation::get(args), exe);
}
