#pragma once

// Helpers for tests that drive whole runs: exports built from small specs, a view that
// records what it hears, a run whose clock and fatal road the test controls, and snapshots
// of output trees.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "scrollwick/lib/CmdKeep.hpp"
#include "scrollwick/lib/Scrollwick.hpp"
#include "support/TestSupport.hpp"

namespace runfixture {

namespace fs = std::filesystem;
using scrollwick::lib::Scrollwick;
using scrollwick::lib::State;

// What a test sets of the options of a run.
struct RunOptions {
    fs::path zip;
    fs::path output;
    // The directory for new notes, relative to the output directory; none: the output
    // directory itself.
    std::optional<fs::path> path;
    std::optional<std::chrono::year_month_day> after;
    std::optional<std::chrono::year_month_day> before;
    bool skipArchived = false;
    bool dryrun = false;
    bool noscan = false;
    bool force = false;
};

// The options object of a run, filled as the command line would fill it.
std::unique_ptr<scrollwick::lib::CmdKeep> makeOptions(const RunOptions& options);

// Seconds since the epoch of a wall-clock time at a fixed offset from UTC.
double epoch(int year, unsigned month, unsigned day, int hour, int minute, int second,
             int offsetMinutes = -4 * 60);

struct MessageSpec {
    // Empty: the message has no author.
    std::string role;
    std::string text;
    std::optional<double> created;
    std::string contentType = "text";
    std::optional<std::string> name;
    std::optional<std::string> recipient;
    // Raw JSON of the content's "parts"; replaces the single text part when set.
    std::optional<std::string> partsJson;
};

// A text message of the role, with the time when given.
MessageSpec msg(std::string role, std::string text, std::optional<double> created = std::nullopt);

struct ConversationSpec {
    std::optional<std::string> id;
    std::optional<std::string> title;
    std::optional<double> created;
    std::optional<double> updated;
    bool archived = false;
    // The shown branch, root first, below a root node without a message.
    std::vector<MessageSpec> messages;

    std::string json() const;
};

// A conversations.json array of the conversations.
std::string exportJson(const std::vector<ConversationSpec>& conversations);
// Writes an archive holding that array and returns its path.
fs::path writeExport(const fs::path& zip, const std::vector<ConversationSpec>& conversations);

// Two messages and times that keep a note small and predictable.
ConversationSpec simpleConversation(std::string id, std::string title, double created, double updated);

std::string eventName(Scrollwick::Event event);

// Records every event, and checks that the state holds what it promises for that event.
class RecordingView : public Scrollwick::View {
public:
    void accept(Scrollwick::Event event, const State& state) override;

    // The promises of the state that did not hold, one line each.
    std::vector<std::string> brokenPromises;

    // Event names, one per event, with details: the conversation id for conversation
    // events, the note path (relative to the recording root) for written notes and errors.
    std::vector<std::string> lines;
    std::vector<Scrollwick::Event> events;
    fs::path root;
    std::vector<std::string> errorMessages;
    std::vector<std::string> errorKinds;
};

// A run whose clock stands still and whose fatal road prints the events heard so far and
// the activity on standard error, then ends the process with status 4 (for death tests).
class TestRun : public Scrollwick {
public:
    explicit TestRun(const scrollwick::lib::CmdKeep& options, RecordingView* view = nullptr);

    PreciseInstant clock;

    using Scrollwick::convertToMarkdown;

protected:
    PreciseInstant now() const override { return clock; }
    [[noreturn]] void fatal(std::exception_ptr error, std::string_view activity) override;

private:
    RecordingView* _view;
};

// A temporary folder with an export archive and a vault to run it into.
class Workspace {
public:
    fs::path zip() const { return dir.path() / "export.zip"; }
    fs::path vault() const { return dir.path() / "vault"; }
    // The options of a plain run of zip() into vault().
    RunOptions options() const;

    // Writes the export, runs it with a recording view and returns what the view heard.
    RecordingView run(const std::vector<ConversationSpec>& conversations);
    RecordingView run(const std::vector<ConversationSpec>& conversations, const RunOptions& options);
    // Runs the archive as it is.
    RecordingView runArchive(const RunOptions& options);

    std::string read(const fs::path& relativeToVault) const;
    void write(const fs::path& relativeToVault, const std::string& content) const;

    testsupport::TempDir dir;
    // The run's clock: 2024-10-01 08:30:12.345678 in New York unless a test sets another.
    std::optional<Scrollwick::PreciseInstant> clock;
};

using testsupport::snapshot;

}  // namespace runfixture
