/*
 * Checks util::Console in two parts: functions that build escape sequences as strings, and a layer
 * installed over std::cout and std::cerr that passes or strips sequences per stream. The standard
 * streams and the layer are shared by the whole process, so a test that installs the layer must
 * remove it and put the old buffers back before it ends. ConsoleCapture does this by scope; two
 * tests do it by hand, one to write after the removal and one to use a sink that fails.
 */
#include "util/Console.hpp"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

using util::Console;

namespace {

// Points std::cout and std::cerr at string sinks, then installs the layer over them.
class ConsoleCapture {
public:
    // The sinks have to be in place before install(), so that what the layer lets through lands in
    // them and not on the real output.
    ConsoleCapture(Console::Mode outMode, Console::Mode errMode) {
        _oldOut = std::cout.rdbuf(_out.rdbuf());
        _oldErr = std::cerr.rdbuf(_err.rdbuf());
        Console::install(outMode, errMode);
    }
    // Undoes the constructor in reverse: the layer goes while the sinks are still beneath it, then
    // the old buffers return. The string streams are destroyed after this body, so std::cout and
    // std::cerr are not left pointing at a dead buffer.
    ~ConsoleCapture() {
        Console::uninstall();
        std::cout.rdbuf(_oldOut);
        std::cerr.rdbuf(_oldErr);
    }
    std::string out() const { return _out.str(); }
    std::string err() const { return _err.str(); }

private:
    std::ostringstream _out;
    std::ostringstream _err;
    std::streambuf* _oldOut;
    std::streambuf* _oldErr;
};

}  // namespace

TEST(Console, RendersMarkup) {
    struct Case {
        const char* markup;
        const char* rendered;
    };
    // Styles become the numbers of one sequence in the order given: bold is 1 and red is 31, so
    // "bold,red" gives ESC[1;31m, and the closing mark becomes a reset. Two colours are both kept,
    // as 33;37 shows.
    const Case cases[] = {
        {"plain", "plain"},
        {"@|bold,red Oops|@ then", "\x1b[1;31mOops\x1b[0m then"},
        {"a @|green x|@ b @|yellow,white y|@", "a \x1b[32mx\x1b[0m b \x1b[33;37my\x1b[0m"},
        {"@|bold two\nlines|@\n", "\x1b[1mtwo\nlines\x1b[0m\n"},
        // Malformed or unknown markup stays as it stands.
        {"@|bold|@ x", "@|bold|@ x"},
        {"@|blink no|@", "@|blink no|@"},
        {"@|bold open", "@|bold open"},
        {"100% @| done", "100% @| done"},
    };
    for (const Case& c : cases) EXPECT_EQ(Console::render(c.markup), c.rendered) << c.markup;
}

TEST(Console, StyledValues) {
    EXPECT_EQ(Console::fg(Console::Color::Green), "\x1b[32m");
    // A bright colour is the plain one plus 60: red 31 becomes 91.
    EXPECT_EQ(Console::fgBright(Console::Color::Red), "\x1b[91m");
    EXPECT_EQ(Console::fgBright(Console::Color::Yellow), "\x1b[93m");
    EXPECT_EQ(Console::fgBright(Console::Color::Green), "\x1b[92m");
    EXPECT_EQ(Console::reset(), "\x1b[0m");
    EXPECT_EQ(Console::cursorLeft(1), "\x1b[1D");
}

TEST(Console, StripModeRemovesSequencesAlsoWhenSplitAcrossWrites) {
    ConsoleCapture capture(Console::Mode::Strip, Console::Mode::Terminal);
    std::cout << Console::render("@|bold,red Error|@ in 100%\n");
    // The layer has to remember an unfinished sequence between writes: "a" goes out, ESC[ with 1
    // and D is dropped as a whole, then "b" follows.
    std::cout << "a\x1b["
              << "1"
              << "D"
              << "b";  // one sequence over three writes
    std::cout << Console::fgBright(Console::Color::Green) << "ok" << Console::reset();
    std::cerr << Console::fg(Console::Color::Green) << "kept";
    EXPECT_EQ(capture.out(), "Error in 100%\nabok");
    EXPECT_EQ(capture.err(), "\x1b[32mkept");
}

TEST(Console, WritesAreFlushedAtOnce) {
    ConsoleCapture capture(Console::Mode::Terminal, Console::Mode::Strip);
    std::cout << "step";
    EXPECT_EQ(capture.out(), "step");  // no flush asked for, yet it is there
    std::cout << Console::cursorLeft(1);
    EXPECT_EQ(capture.out(), "step\x1b[1D");
}

TEST(Console, KnowsItsStreamsAndTheirModes) {
    // Not under the layer, so both questions are answered no for it: a stream that does not strip
    // need not be one that passes sequences.
    std::ostringstream other;
    {
        ConsoleCapture capture(Console::Mode::Strip, Console::Mode::Terminal);
        EXPECT_TRUE(Console::installed());
        EXPECT_TRUE(Console::isStripping(std::cout));
        EXPECT_FALSE(Console::passesSequences(std::cout));
        EXPECT_TRUE(Console::passesSequences(std::cerr));
        EXPECT_FALSE(Console::isStripping(std::cerr));
        EXPECT_FALSE(Console::isStripping(other));
        EXPECT_FALSE(Console::passesSequences(other));
    }
    EXPECT_FALSE(Console::installed());
    EXPECT_FALSE(Console::isStripping(std::cout));
    EXPECT_FALSE(Console::passesSequences(std::cerr));
}

TEST(Console, AfterRemovalSequencesGoOutUnfiltered) {
    std::ostringstream sink;
    std::streambuf* old = std::cout.rdbuf(sink.rdbuf());
    Console::install(Console::Mode::Strip, Console::Mode::Strip);
    std::cout << "\x1b[31mgone ";
    // From here std::cout reaches the sink without the layer, so the sink holds a stripped half
    // and an unfiltered one.
    Console::uninstall();
    std::cout << "\x1b[31mkept";
    std::cout.rdbuf(old);
    EXPECT_EQ(sink.str(), "gone \x1b[31mkept");
}

TEST(Console, IgnoresWriteFailures) {
    // A sink that refuses everything, as a closed pipe or a full disk would.
    struct Refusing : std::streambuf {
        int overflow(int) override { return traits_type::eof(); }
        std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
        int sync() override { return -1; }
    } refusing;
    std::streambuf* old = std::cout.rdbuf(&refusing);
    Console::install(Console::Mode::Terminal, Console::Mode::Terminal);
    std::cout << "lost" << 42 << std::endl;
    // Read before the buffers change: rdbuf() with an argument clears the stream's error state and
    // would hide a failure.
    bool good = std::cout.good();
    Console::uninstall();
    std::cout.rdbuf(old);
    std::cout.clear();
    EXPECT_TRUE(good);
}
