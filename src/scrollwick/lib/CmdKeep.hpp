#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "util/LocalDate.hpp"
#include "util/ReportableOptions.hpp"

namespace scrollwick::lib {

class CommandSpec;

// The keep command and the options of a run: what the run, the renderers and the views
// read, and the options block of an error report. The command line fills the fields through
// the checked setters, or stores the flags and --path as given; tests fill them directly.
class CmdKeep : public util::ReportableOptions {
public:
    using Path = std::filesystem::path;
    using Date = util::LocalDate;

    // The export archive, exactly as typed (a relative path stays relative).
    // Throws util::MissingValueError while it is not set.
    const Path& zipPath() const;
    // The output directory, absolute. Throws util::MissingValueError while it is not set.
    Path outputDirectory() const;
    // The directory for new notes and the index: the output directory resolved with _path
    // (the output directory itself without one), absolute.
    Path conversationDirectory() const;
    const std::optional<Date>& after() const { return _after; }
    const std::optional<Date>& before() const { return _before; }
    bool skipArchived() const { return _skipArchived; }
    bool dryrun() const { return _dryrun; }
    bool noscan() const { return _noscan; }
    bool force() const { return _force; }
    bool verbose() const { return _verbose; }

    // One line per option, labels right-aligned to a colon in column 15; a path that is not
    // set prints as null.
    std::string toString() const override;

    // Stored as given, without a check.
    void storeZipPath(Path zipPath) { _zipPath = std::move(zipPath); }
    void storeOutputDirectory(Path outputDirectory) { _outputDirectory = std::move(outputDirectory); }
    void storeBefore(std::optional<Date> before) { _before = before; }
    void storeAfter(std::optional<Date> after) { _after = after; }
    void storeSkipArchived(bool skipArchived) { _skipArchived = skipArchived; }
    void storeDryrun(bool dryrun) { _dryrun = dryrun; }
    void storeNoscan(bool noscan) { _noscan = noscan; }
    void storeVerbose(bool verbose) { _verbose = verbose; }
    void storeForce(bool force) { _force = force; }
    void storePath(std::optional<Path> path) { _path = std::move(path); }

    // The command half, in CmdKeepCommand.cpp: the setters that check what the parser
    // hands them, and the command itself.
    void setZipFile(const Path& path);
    void setOutputDirectory(const Path& path);
    void setAfter(const std::string& text);
    void setBefore(const std::string& text);
    void setSkipArchived(bool skip);
    int call();

    // The parser's description of the keep command, set by the parser.
    const CommandSpec* spec = nullptr;
    std::optional<Path> _zipPath;
    // Absolute and normalized once set.
    std::optional<Path> _outputDirectory;
    std::optional<Date> _before;
    std::optional<Date> _after;
    bool _skipArchived = false;
    bool _dryrun = false;
    bool _noscan = false;
    bool _verbose = false;
    bool _force = false;
    // The directory for new notes as given; none: the output directory. call() replaces
    // it by the resolved, absolute and normalized directory.
    std::optional<Path> _path;
    // The finished run, kept as long as the command: a run's model is large, and the process
    // ends right after it, giving all of its memory back at once.
    std::shared_ptr<void> _finishedRun;

private:
    [[noreturn]] void paramOops(const std::string& message) const;
    static bool isAncestor(const Path& directory, const std::optional<Path>& path);
};

}  // namespace scrollwick::lib
