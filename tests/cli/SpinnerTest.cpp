/*
 * Checks what the two spinners write, character by character, and which of them forPrintStream()
 * picks. The spinner tests write straight into a string stream. The selection test instead
 * redirects std::cout through the console layer, whose state is global, so each setup is undone by
 * its scope before the next begins.
 */
#include "cli/AnsiSpinner.hpp"
#include "cli/DotSpinner.hpp"
#include "cli/Spinner.hpp"
#include "util/Console.hpp"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

using util::Console;

namespace {

// One column left, a blank over the old character, and one column left again, so the next output
// lands in the same place.
const std::string ERASE = "\x1b[1D \x1b[1D";

// Standard output goes to a string sink through the console layer in the given mode.
class CapturedStdout {
public:
    explicit CapturedStdout(Console::Mode mode) {
        _old = std::cout.rdbuf(_sink.rdbuf());
        Console::install(mode, Console::Mode::Strip);
    }
    // Undoes the constructor in reverse: the console layer goes while the sink is still in place,
    // and std::cout gets its old buffer back before the sink is destroyed.
    ~CapturedStdout() {
        Console::uninstall();
        std::cout.rdbuf(_old);
    }
    std::string text() const { return _sink.str(); }

private:
    std::ostringstream _sink;
    std::streambuf* _old;
};

}  // namespace

TEST(AnsiSpinner, RotatesInPlaceAndErasesOnClose) {
    std::ostringstream out;
    cli::AnsiSpinner spinner(out);
    // Five steps over four frames, so the last one shows the wrap back to "|".
    for (int i = 0; i < 5; ++i) spinner.progress();
    EXPECT_EQ(out.str(), "|" + ERASE + "\\" + ERASE + "-" + ERASE + "/" + ERASE + "|");
    spinner.close();
    out << "done.";
    EXPECT_EQ(out.str(), "|" + ERASE + "\\" + ERASE + "-" + ERASE + "/" + ERASE + "|" + ERASE + "done.");
}

TEST(AnsiSpinner, ClosedWithoutStepsWritesNothingAndErasesOnlyOnce) {
    std::ostringstream out;
    cli::AnsiSpinner spinner(out);
    spinner.close();
    EXPECT_EQ(out.str(), "");
    // The close() before any step has not used up a frame, so drawing still begins with "|".
    spinner.progress();
    spinner.clear();
    spinner.clear();
    EXPECT_EQ(out.str(), "|" + ERASE);
    // Steps after close draw again, counting on.
    spinner.progress();
    // No second erase comes before the new frame, because clear() has already removed the old one.
    EXPECT_EQ(out.str(), "|" + ERASE + "\\");
}

TEST(DotSpinner, OneDotPerStepAndALineBreakOnClose) {
    std::ostringstream out;
    cli::DotSpinner spinner(out);
    spinner.close();
    EXPECT_EQ(out.str(), "\n");
    spinner.progress();
    spinner.progress();
    spinner.progress();
    spinner.close();
    // Both calls of close() end a line, the first one even though no dot had been written.
    EXPECT_EQ(out.str(), "\n...\n");
}

TEST(Spinner, ForPrintStreamChoosesByConsoleMode) {
    {
        CapturedStdout terminal(Console::Mode::Terminal);
        auto spinner = cli::Spinner::forPrintStream(std::cout);
        // The cast gives null for any other kind of spinner, so this checks the chosen type.
        EXPECT_NE(dynamic_cast<cli::AnsiSpinner*>(spinner.get()), nullptr);
        EXPECT_EQ(terminal.text(), "");  // making it writes nothing
        spinner->progress();
        spinner->close();
        EXPECT_EQ(terminal.text(), "|" + ERASE);
    }
    {
        CapturedStdout stripping(Console::Mode::Strip);
        auto spinner = cli::Spinner::forPrintStream(std::cout);
        EXPECT_NE(dynamic_cast<cli::DotSpinner*>(spinner.get()), nullptr);
        spinner->progress();
        spinner->progress();
        spinner->close();
        EXPECT_EQ(stripping.text(), "..\n");
    }
    // Not a console stream, or the layer removed: dots.
    std::ostringstream plain;
    EXPECT_NE(dynamic_cast<cli::DotSpinner*>(cli::Spinner::forPrintStream(plain).get()), nullptr);
    EXPECT_NE(dynamic_cast<cli::DotSpinner*>(cli::Spinner::forPrintStream(std::cout).get()), nullptr);
}
