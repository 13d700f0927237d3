#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

namespace util {

// The styled console. While installed, std::cout and std::cerr go through a filter that
// either passes ANSI style and cursor sequences on (the stream is a terminal) or strips
// them (anything else), and flushes after every write. Write failures are ignored: console
// output never ends a run. Console text is written with std::cout / std::cerr; the
// sequences themselves come from render(), fg(), reset() and cursorLeft().
//
// After uninstall() the standard streams are the plain streams again and sequences written
// to them go out unfiltered, whatever the stream is.
class Console {
public:
    enum class Mode { Terminal, Strip };
    enum class Color { Black, Red, Green, Yellow, Blue, Magenta, Cyan, White };

    // Installs the layer on standard output and standard error; each stream passes
    // sequences when its file descriptor is a terminal, else strips them.
    static void install();
    // Installs with the given modes whatever the streams are (tests, forced output).
    static void install(Mode outMode, Mode errMode);
    // Removes the layer; pending output is flushed. Nothing happens when not installed.
    static void uninstall();
    static bool installed();

    // Whether the stream is one of the layer's streams and strips sequences.
    static bool isStripping(const std::ostream& stream);
    // Whether the stream is one of the layer's streams and passes sequences on.
    static bool passesSequences(const std::ostream& stream);

    // Renders the inline markup "@|bold,red text|@" (styles bold, red, green, yellow,
    // white; the text may span lines) to ANSI sequences. Text outside markup is copied;
    // markup without a blank, without its closing "|@" or with an unknown style name is
    // left as it stands.
    static std::string render(std::string_view markup);

    // Styled values: the sequences for a foreground colour (SGR 30-37), a bright one
    // (SGR 90-97), the reset (SGR 0) and the cursor moving n columns to the left.
    static std::string fg(Color color);
    static std::string fgBright(Color color);
    static std::string reset();
    static std::string cursorLeft(int columns);
};

}  // namespace util
