#pragma once

#include <cstddef>
#include <iosfwd>
#include <memory>

namespace cli {

// Shows that a long step makes progress, one step per item. It has no clock and no
// thread: it moves only when told to.
class Spinner {
public:
    explicit Spinner(std::ostream& out) : _out(out) {}
    virtual ~Spinner() = default;
    Spinner(const Spinner&) = delete;
    Spinner& operator=(const Spinner&) = delete;

    // Ends the spinner's line of progress.
    virtual void close() = 0;
    // One step.
    virtual void progress() = 0;

    // A rotating spinner for a console stream that passes sequences to a terminal, else a
    // dot spinner. Making it writes nothing.
    static std::unique_ptr<Spinner> forPrintStream(std::ostream& out);

protected:
    // Writes one piece and passes it on at once; a failing stream is ignored.
    void write(const char* text, std::size_t length);

    std::ostream& _out;
};

}  // namespace cli
