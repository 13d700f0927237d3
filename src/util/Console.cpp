#include "util/Console.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <iostream>
#include <streambuf>

namespace util {

namespace {

constexpr char ESC = '\x1b';

// Sits in front of a standard stream's own buffer. In terminal mode it passes every byte;
// in strip mode it drops escape sequences (CSI sequences such as styles and cursor moves,
// and two-character escapes), keeping its place in a sequence across writes.
class ConsoleBuf : public std::streambuf {
public:
    void attach(std::streambuf* target, Console::Mode mode) {
        _target = target;
        _mode = mode;
        _state = State::Text;
        setp(_buffer.data(), _buffer.data() + _buffer.size());
    }

    std::streambuf* target() const { return _target; }
    Console::Mode mode() const { return _mode; }

protected:
    int overflow(int c) override {
        flushBuffer();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }

    int sync() override {
        flushBuffer();
        // A failing target is ignored: console output never ends a run.
        if (_target != nullptr) _target->pubsync();
        return 0;
    }

private:
    enum class State { Text, Escape, Intermediate, Csi };

    void flushBuffer() {
        std::size_t n = static_cast<std::size_t>(pptr() - pbase());
        if (n > 0 && _target != nullptr) {
            if (_mode == Console::Mode::Terminal) {
                _target->sputn(pbase(), static_cast<std::streamsize>(n));
            } else {
                std::string kept;
                kept.reserve(n);
                for (std::size_t i = 0; i < n; ++i) strip(pbase()[i], kept);
                _target->sputn(kept.data(), static_cast<std::streamsize>(kept.size()));
            }
        }
        setp(_buffer.data(), _buffer.data() + _buffer.size());
    }

    void strip(char c, std::string& kept) {
        auto u = static_cast<unsigned char>(c);
        switch (_state) {
            case State::Text:
                if (c == ESC) _state = State::Escape;
                else kept += c;
                return;
            case State::Escape:
                if (c == '[') _state = State::Csi;
                else if (u >= 0x20 && u <= 0x2F) _state = State::Intermediate;
                else if (u >= 0x30 && u <= 0x7E) _state = State::Text;
                else {
                    // Not an escape sequence after all: drop the escape, keep the character.
                    _state = State::Text;
                    strip(c, kept);
                }
                return;
            case State::Intermediate:
                if (u >= 0x30 && u <= 0x7E) _state = State::Text;
                else if (!(u >= 0x20 && u <= 0x2F)) {
                    _state = State::Text;
                    strip(c, kept);
                }
                return;
            case State::Csi:
                if (u >= 0x40 && u <= 0x7E) _state = State::Text;
                else if (!(u >= 0x20 && u <= 0x3F)) {
                    // A broken sequence ends at the first byte that cannot belong to it.
                    _state = State::Text;
                    strip(c, kept);
                }
                return;
        }
    }

    std::streambuf* _target = nullptr;
    Console::Mode _mode = Console::Mode::Strip;
    State _state = State::Text;
    std::array<char, 4096> _buffer{};
};

struct Layer {
    bool installed = false;
    ConsoleBuf out;
    ConsoleBuf err;
};

Layer& layer() {
    // Never destroyed: the standard streams may still point at it while the process ends.
    static Layer* instance = new Layer();
    return *instance;
}

Console::Mode modeOf(int fd) { return ::isatty(fd) == 1 ? Console::Mode::Terminal : Console::Mode::Strip; }

const ConsoleBuf* layerBufOf(const std::ostream& stream) {
    Layer& l = layer();
    if (!l.installed) return nullptr;
    if (stream.rdbuf() == &l.out) return &l.out;
    if (stream.rdbuf() == &l.err) return &l.err;
    return nullptr;
}

std::string_view sgrOfStyle(std::string_view name) {
    if (name == "bold") return "1";
    if (name == "red") return "31";
    if (name == "green") return "32";
    if (name == "yellow") return "33";
    if (name == "white") return "37";
    return {};
}

// The sequences for a markup's style list, or nothing when a name is unknown.
bool styleSequence(std::string_view styles, std::string& sequence) {
    sequence = "\x1b[";
    bool first = true;
    while (true) {
        std::size_t comma = styles.find(',');
        std::string_view sgr = sgrOfStyle(styles.substr(0, comma));
        if (sgr.empty()) return false;
        if (!first) sequence += ';';
        sequence += sgr;
        first = false;
        if (comma == std::string_view::npos) break;
        styles.remove_prefix(comma + 1);
    }
    sequence += 'm';
    return true;
}

}  // namespace

void Console::install() { install(modeOf(STDOUT_FILENO), modeOf(STDERR_FILENO)); }

void Console::install(Mode outMode, Mode errMode) {
    uninstall();
    // A closed pipe must not end the run; the failed write is ignored instead.
    std::signal(SIGPIPE, SIG_IGN);
    Layer& l = layer();
    l.out.attach(std::cout.rdbuf(), outMode);
    l.err.attach(std::cerr.rdbuf(), errMode);
    std::cout.rdbuf(&l.out);
    std::cerr.rdbuf(&l.err);
    // Every write reaches the console at once. This stays so after removal, which keeps
    // later output of both streams in the order in which it was written.
    std::cout.setf(std::ios::unitbuf);
    std::cerr.setf(std::ios::unitbuf);
    l.installed = true;
}

void Console::uninstall() {
    Layer& l = layer();
    if (!l.installed) return;
    std::cout.flush();
    std::cerr.flush();
    if (std::cout.rdbuf() == &l.out) std::cout.rdbuf(l.out.target());
    if (std::cerr.rdbuf() == &l.err) std::cerr.rdbuf(l.err.target());
    l.out.attach(nullptr, Mode::Strip);
    l.err.attach(nullptr, Mode::Strip);
    l.installed = false;
}

bool Console::installed() { return layer().installed; }

bool Console::isStripping(const std::ostream& stream) {
    const ConsoleBuf* buf = layerBufOf(stream);
    return buf != nullptr && buf->mode() == Mode::Strip;
}

bool Console::passesSequences(const std::ostream& stream) {
    const ConsoleBuf* buf = layerBufOf(stream);
    return buf != nullptr && buf->mode() == Mode::Terminal;
}

std::string Console::render(std::string_view markup) {
    static constexpr std::string_view BEGIN = "@|";
    static constexpr std::string_view END = "|@";
    std::string out;
    out.reserve(markup.size() + 16);
    std::size_t pos = 0;
    while (pos < markup.size()) {
        std::size_t begin = markup.find(BEGIN, pos);
        if (begin == std::string_view::npos) break;
        std::size_t end = markup.find(END, begin + BEGIN.size());
        if (end == std::string_view::npos) break;
        out.append(markup.substr(pos, begin - pos));
        std::string_view inner = markup.substr(begin + BEGIN.size(), end - begin - BEGIN.size());
        std::size_t blank = inner.find(' ');
        std::string sequence;
        if (blank != std::string_view::npos && styleSequence(inner.substr(0, blank), sequence)) {
            out += sequence;
            out.append(inner.substr(blank + 1));
            out += reset();
        } else {
            out.append(markup.substr(begin, end + END.size() - begin));
        }
        pos = end + END.size();
    }
    out.append(markup.substr(std::min(pos, markup.size())));
    return out;
}

std::string Console::fg(Color color) { return "\x1b[" + std::to_string(30 + static_cast<int>(color)) + "m"; }

std::string Console::fgBright(Color color) {
    return "\x1b[" + std::to_string(90 + static_cast<int>(color)) + "m";
}

std::string Console::reset() { return "\x1b[0m"; }

std::string Console::cursorLeft(int columns) { return "\x1b[" + std::to_string(columns) + "D"; }

}  // namespace util
