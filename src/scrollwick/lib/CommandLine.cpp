#include "scrollwick/lib/CommandLine.hpp"

#include "scrollwick/lib/ArgumentFiles.hpp"
#include "scrollwick/lib/ParameterError.hpp"
#include "util/Console.hpp"

#include <fmt/format.h>

#include <getopt.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <new>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

namespace scrollwick::lib {

namespace {

// The width of the terminal on the descriptor, else the default width.
std::size_t usageWidth(int fd) {
    struct winsize size {};
    if (::isatty(fd) == 1 && ::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return CommandSpec::DEFAULT_WIDTH;
}

std::string optionName(const OptionSpec& option) {
    std::string name = "--";
    name.append(option.longName);
    if (option.takesValue()) {
        name += '=';
        name.append(option.label);
    }
    return name;
}

[[noreturn]] void refuse(const CommandSpec& spec, const std::string& message) {
    throw ParameterError(&spec, message + "\n");
}

// What one parse hands to getopt_long, which keeps its own state in globals.
class GetoptArguments {
public:
    explicit GetoptArguments(const std::vector<std::string>& args) : _storage(args) {
        for (std::string& arg : _storage) _argv.push_back(arg.data());
        _argv.push_back(nullptr);
        _optstring = "-:";  // arguments in their order; ':' for a missing value
        for (const OptionSpec& option : CommandSpec::options()) {
            _optstring += option.shortName;
            if (option.takesValue()) _optstring += ':';
            // The names are whole string literals, so their data ends with a NUL.
            _longOptions.push_back({option.longName.data(),
                                    option.takesValue() ? required_argument : no_argument, nullptr,
                                    option.shortName});
        }
        _longOptions.push_back({nullptr, 0, nullptr, 0});
    }
    GetoptArguments(const GetoptArguments&) = delete;
    GetoptArguments& operator=(const GetoptArguments&) = delete;

    int argc() const { return static_cast<int>(_storage.size()); }
    char** argv() { return _argv.data(); }
    const char* optstring() const { return _optstring.c_str(); }
    const struct option* longOptions() const { return _longOptions.data(); }

private:
    std::vector<std::string> _storage;
    std::vector<char*> _argv;
    std::string _optstring;
    std::vector<struct option> _longOptions;
};

// One argument as the scan recognised it: an option of keep with its value (empty for a
// flag), or a positional parameter, which has no option.
struct Argument {
    const OptionSpec* option;
    std::string value;
};

// Recognises the arguments one at a time with getopt_long, in the order in which they
// stand; after "--" every argument is a positional parameter. An argument that keep does
// not take, and an option whose value is missing or not allowed, are refused when reached.
class ArgumentScan {
public:
    ArgumentScan(const std::vector<std::string>& words, const CommandSpec& spec)
        : _getopt(words), _spec(spec) {
        ::opterr = 0;
        ::optind = 0;  // a full restart of getopt's scan
    }

    // The next argument; none after the last.
    std::optional<Argument> next() {
        if (!_rest) {
            int at = ::optind == 0 ? 1 : ::optind;
            int c = ::getopt_long(_getopt.argc(), _getopt.argv(), _getopt.optstring(), _getopt.longOptions(),
                                  nullptr);
            if (c == 1) return Argument{nullptr, ::optarg};
            if (c != -1) return optionArgument(c, _getopt.argv()[at]);
            _rest = ::optind;
        }
        if (*_rest < _getopt.argc()) return Argument{nullptr, _getopt.argv()[(*_rest)++]};
        return std::nullopt;
    }

private:
    // What getopt_long returned as c for the option that stands in the word.
    Argument optionArgument(int c, std::string_view word) {
        // A long option always starts its own argument; a short one may be inside a cluster.
        bool isLong = word.starts_with("--");
        std::string_view typed = isLong ? word.substr(0, word.find('=')) : word;
        const OptionSpec* option = isLong ? longOption(typed) : shortOption(c, word);
        if (c == '?') {
            refuse(_spec, fmt::format("The option \"{}\" takes no value: \"{}\".", typed, word));
        }
        if (c == ':') {
            refuse(_spec,
                   fmt::format("The option \"{}\" needs a value ({}).", optionName(*option), option->label));
        }
        if (!option->takesValue()) return Argument{option, std::string()};
        std::string value(::optarg);
        bool attached = ::optarg != _getopt.argv()[::optind - 1];
        if (!isLong && attached && value.starts_with('=')) value.erase(0, 1);
        return Argument{option, std::move(value)};
    }

    const OptionSpec* longOption(std::string_view typed) const {
        for (const OptionSpec& candidate : CommandSpec::options()) {
            if (typed.substr(2) == candidate.longName) return &candidate;
        }
        // Abbreviations that getopt would accept are refused: only whole names count.
        refuse(_spec, fmt::format("Unknown option: \"{}\".", typed));
    }

    const OptionSpec* shortOption(int c, std::string_view word) const {
        const OptionSpec* option =
            CommandSpec::findShort(c == '?' || c == ':' ? static_cast<char>(::optopt) : static_cast<char>(c));
        if (option != nullptr) return option;
        char letter = static_cast<char>(::optopt);
        refuse(_spec, word.size() > 2 ? fmt::format("Unknown option: \"-{}\" in \"{}\".", letter, word)
                                      : fmt::format("Unknown option: \"-{}\".", letter));
    }

    GetoptArguments _getopt;
    const CommandSpec& _spec;
    // The next of the arguments that follow the options, once getopt_long has ended its scan.
    std::optional<int> _rest;
};

// Applies the recognised arguments to keep in their order: the flags and --path are stored,
// the rest goes through the setters, so the first refused value is the one reported.
class KeepArguments {
public:
    KeepArguments(const CommandSpec& spec, CmdKeep& keep) : _spec(spec), _keep(keep) {}

    void apply(const Argument& argument) {
        if (argument.option == nullptr) applyPositional(argument.value);
        else applyOption(*argument.option, argument.value);
    }

    // What the command line asks for, once every argument is applied.
    CommandLine::Request request() const {
        if (_help) return CommandLine::Request::Help;
        if (_version) return CommandLine::Request::Version;
        requireParameters();
        return CommandLine::Request::Run;
    }

private:
    void applyPositional(const std::string& value) {
        switch (_positionals++) {
            case 0:
                _keep.setZipFile(value);
                break;
            case 1:
                _keep.setOutputDirectory(value);
                break;
            default:
                refuse(_spec, fmt::format("I don't know what to do with the extra parameter \"{}\".", value));
        }
    }

    void applyOption(const OptionSpec& option, const std::string& value) {
        if (!_seen.insert(option.shortName).second) {
            refuse(_spec, fmt::format("The option \"{}\" may be given only once.", optionName(option)));
        }
        switch (option.shortName) {
            case 'd':
                _keep.storeDryrun(true);
                break;
            case 'n':
                _keep.storeNoscan(true);
                break;
            case 'v':
                _keep.storeVerbose(true);
                break;
            case 'f':
                _keep.storeForce(true);
                break;
            case 'p':
                _keep.storePath(std::filesystem::path(value));
                break;
            case 'a':
                _keep.setAfter(value);
                break;
            case 'b':
                _keep.setBefore(value);
                break;
            case 's':
                _keep.setSkipArchived(true);
                break;
            case 'h':
                _help = true;
                break;
            case 'V':
                _version = true;
                break;
        }
    }

    void requireParameters() const {
        const std::size_t required = CommandSpec::positionals().size();
        if (_positionals >= required) return;
        std::string missing;
        for (std::size_t i = _positionals; i < required; ++i) {
            if (!missing.empty()) missing += ", ";
            missing += fmt::format("\"{}\"", CommandSpec::positionals()[i].label);
        }
        refuse(_spec, _positionals + 1 < required ? "Missing required parameters: " + missing + "."
                                                  : "Missing required parameter: " + missing + ".");
    }

    const CommandSpec& _spec;
    CmdKeep& _keep;
    std::set<char> _seen;
    std::size_t _positionals = 0;
    bool _help = false;
    bool _version = false;
};

// "keep" followed by the arguments after it, argument files replaced by their contents.
std::vector<std::string> expandedWords(const std::vector<std::string>& args) {
    std::vector<std::string> words{std::string(CommandSpec::NAME)};
    std::vector<std::string> expanded =
        ArgumentFiles::expand(std::vector<std::string>(args.begin() + 1, args.end()));
    words.insert(words.end(), expanded.begin(), expanded.end());
    return words;
}

}  // namespace

CommandLine::CommandLine() {
    _keepSpec.setParentName(std::string(CmdAll::NAME));
    _keep.spec = &_keepSpec;
}

CommandLine::Request CommandLine::parse(const std::vector<std::string>& args, CmdKeep& keep) {
    keep.spec = &_keepSpec;
    if (args.empty() || args.front() != CommandSpec::NAME) {
        refuse(_keepSpec, "The only command is \"keep\".");
    }
    ArgumentScan scan(expandedWords(args), _keepSpec);
    KeepArguments applied(_keepSpec, keep);
    while (std::optional<Argument> argument = scan.next()) applied.apply(*argument);
    return applied.request();
}

int CommandLine::execute(const std::vector<std::string>& args) {
    Request request;
    try {
        request = parse(args, _keep);
    } catch (const ParameterError& e) {
        printError(e);
        return 2;
    }
    switch (request) {
        case Request::Help:
            std::cout << _keepSpec.usage(usageWidth(STDOUT_FILENO)) << std::flush;
            return 0;
        case Request::Version:
            for (const std::string& line : CmdAll::VersionProvider().getVersion()) {
                std::cout << util::Console::render(line) << "\n";
            }
            std::cout << std::flush;
            return 0;
        case Request::Run:
            break;
    }
    try {
        return _keep.call();
    } catch (const ParameterError& e) {
        printError(e);
        return 2;
    } catch (const std::bad_alloc&) {
        // Running out of memory is for the process-wide handler, which reports it.
        throw;
    } catch (const std::exception& e) {
        // call() hands every failure of the export to the fatal error reporter itself.
        std::cerr << e.what() << "\n" << std::flush;
        return 1;
    }
}

void CommandLine::printError(const ParameterError& error) const {
    const CommandSpec& spec = error.command() != nullptr ? *error.command() : _keepSpec;
    using util::Console;
    std::cerr << Console::fg(Console::Color::Red) << error.what() << Console::reset() << "\n"
              << spec.usage(usageWidth(STDERR_FILENO)) << std::flush;
}

}  // namespace scrollwick::lib
