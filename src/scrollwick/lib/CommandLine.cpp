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
#include <set>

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

    std::vector<std::string> words{std::string(CommandSpec::NAME)};
    std::vector<std::string> expanded =
        ArgumentFiles::expand(std::vector<std::string>(args.begin() + 1, args.end()));
    words.insert(words.end(), expanded.begin(), expanded.end());

    GetoptArguments getopt(words);

    std::set<char> seen;
    std::size_t positionals = 0;
    bool help = false;
    bool version = false;

    auto positional = [&](const std::string& value) {
        switch (positionals++) {
            case 0:
                keep.setZipFile(value);
                break;
            case 1:
                keep.setOutputDirectory(value);
                break;
            default:
                refuse(_keepSpec,
                       fmt::format("I don't know what to do with the extra parameter \"{}\".", value));
        }
    };

    ::opterr = 0;
    ::optind = 0;  // a full restart of getopt's scan
    while (true) {
        int at = ::optind == 0 ? 1 : ::optind;
        int c =
            ::getopt_long(getopt.argc(), getopt.argv(), getopt.optstring(), getopt.longOptions(), nullptr);
        if (c == -1) break;
        if (c == 1) {
            positional(::optarg);
            continue;
        }
        // A long option always starts its own argument; a short one may be inside a cluster.
        std::string_view word = getopt.argv()[at];
        bool isLong = word.starts_with("--");
        std::string_view typed = isLong ? word.substr(0, word.find('=')) : word;
        const OptionSpec* option = nullptr;
        if (isLong) {
            for (const OptionSpec& candidate : CommandSpec::options()) {
                if (typed.substr(2) == candidate.longName) option = &candidate;
            }
            // Abbreviations that getopt would accept are refused: only whole names count.
            if (option == nullptr) refuse(_keepSpec, fmt::format("Unknown option: \"{}\".", typed));
        } else {
            option = CommandSpec::findShort(c == '?' || c == ':' ? static_cast<char>(::optopt)
                                                                 : static_cast<char>(c));
            if (option == nullptr) {
                char letter = static_cast<char>(::optopt);
                refuse(_keepSpec, word.size() > 2
                                      ? fmt::format("Unknown option: \"-{}\" in \"{}\".", letter, word)
                                      : fmt::format("Unknown option: \"-{}\".", letter));
            }
        }
        if (c == '?') {
            refuse(_keepSpec, fmt::format("The option \"{}\" takes no value: \"{}\".", typed, word));
        }
        if (c == ':') {
            refuse(_keepSpec,
                   fmt::format("The option \"{}\" needs a value ({}).", optionName(*option), option->label));
        }
        if (!seen.insert(option->shortName).second) {
            refuse(_keepSpec, fmt::format("The option \"{}\" may be given only once.", optionName(*option)));
        }

        std::string value = option->takesValue() ? std::string(::optarg) : std::string();
        bool attached = option->takesValue() && ::optarg != getopt.argv()[::optind - 1];
        if (!isLong && attached && value.starts_with('=')) value.erase(0, 1);

        switch (option->shortName) {
            case 'd':
                keep.storeDryrun(true);
                break;
            case 'n':
                keep.storeNoscan(true);
                break;
            case 'v':
                keep.storeVerbose(true);
                break;
            case 'f':
                keep.storeForce(true);
                break;
            case 'p':
                keep.storePath(std::filesystem::path(value));
                break;
            case 'a':
                keep.setAfter(value);
                break;
            case 'b':
                keep.setBefore(value);
                break;
            case 's':
                keep.setSkipArchived(true);
                break;
            case 'h':
                help = true;
                break;
            case 'V':
                version = true;
                break;
        }
    }
    for (int i = ::optind; i < getopt.argc(); ++i) positional(getopt.argv()[i]);

    if (help) return Request::Help;
    if (version) return Request::Version;
    if (positionals < CommandSpec::positionals().size()) {
        std::string missing;
        for (std::size_t i = positionals; i < CommandSpec::positionals().size(); ++i) {
            if (!missing.empty()) missing += ", ";
            missing += fmt::format("\"{}\"", CommandSpec::positionals()[i].label);
        }
        refuse(_keepSpec, positionals + 1 < CommandSpec::positionals().size()
                              ? "Missing required parameters: " + missing + "."
                              : "Missing required parameter: " + missing + ".");
    }
    return Request::Run;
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
