/*
 * Turns conversation specs into the JSON of an export archive, runs that archive and records what
 * the run reports. Workspace ties the steps together: it writes the archive, builds the options,
 * attaches a RecordingView to a TestRun, starts the export and hands the view back. During the run
 * each event reaches accept(), which checks the state against the event and adds one line of text
 * for tests to compare. Broken expectations are collected in the view, not raised as test
 * failures, so a test has to look at brokenPromises itself.
 */
#include "RunFixture.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "support/TestSupport.hpp"
#include "support/ZipWriter.hpp"
#include "util/Exceptions.hpp"

namespace runfixture {

namespace {

// The notes and the index of these tests are written in the zone of their examples. The
// local zone is read once, at its first use, so it is set before any test runs.
[[maybe_unused]] const bool ZONE_SET = [] {
    ::setenv("TZ", "America/New_York", 1);
    return true;
}();

std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            // The cast keeps bytes from 0x80 up out of this branch; where char is signed they
            // would be negative and count as control characters.
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Fixed notation with six decimals keeps microseconds and avoids an exponent: 1727785812 becomes
// 1727785812.000000.
std::string number(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.6f", value);
    return buffer;
}

std::string nodeId(std::size_t index) { return std::string("m").append(std::to_string(index)); }

// An empty role leaves out the whole author object, and the name with it, even when one is set.
std::string messageJson(const MessageSpec& m, const std::string& id) {
    std::string json = "{\"id\":" + quoted(id);
    if (!m.role.empty()) {
        json += ",\"author\":{\"role\":" + quoted(m.role);
        if (m.name) json += ",\"name\":" + quoted(*m.name);
        json += ",\"metadata\":{}}";
    }
    if (m.created) json += ",\"create_time\":" + number(*m.created);
    json += ",\"content\":{\"content_type\":" + quoted(m.contentType) + ",\"parts\":";
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) of "[" + text when inlined.
    if (m.partsJson) json += *m.partsJson;
    else json.append("[").append(quoted(m.text)).append("]");
    json += "}";
    if (m.recipient) json += ",\"recipient\":" + quoted(*m.recipient);
    return json + ",\"metadata\":{\"model_slug\":\"gpt-4o\"}}";
}

}  // namespace

std::unique_ptr<scrollwick::lib::CmdKeep> makeOptions(const RunOptions& o) {
    auto options = std::make_unique<scrollwick::lib::CmdKeep>();
    // A relative output is resolved against the current directory. The normalizing is purely
    // lexical, so the folder need not exist yet.
    const fs::path output = fs::absolute(o.output).lexically_normal();
    options->storeZipPath(o.zip);
    options->storeOutputDirectory(output);
    // As the keep command completes it: absolute and normalized.
    options->storePath(o.path ? (output / *o.path).lexically_normal() : output);
    options->storeAfter(o.after);
    options->storeBefore(o.before);
    options->storeSkipArchived(o.skipArchived);
    options->storeDryrun(o.dryrun);
    options->storeNoscan(o.noscan);
    options->storeForce(o.force);
    return options;
}

// Subtracts the offset from the wall-clock time to get UTC. With the default of -240 minutes,
// 2024-10-01 08:30:12 becomes 12:30:12 UTC, which is 1727785812.
double epoch(int year, unsigned month, unsigned day, int hour, int minute, int second, int offsetMinutes) {
    using namespace std::chrono;
    const sys_days date{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{day}};
    const auto local = date + hours{hour} + minutes{minute} + seconds{second};
    return static_cast<double>((local - minutes{offsetMinutes}).time_since_epoch().count());
}

MessageSpec msg(std::string role, std::string text, std::optional<double> created) {
    MessageSpec m;
    m.role = std::move(role);
    m.text = std::move(text);
    m.created = created;
    return m;
}

// Writes the messages as a single chain in which parent and children have to agree. Two messages
// give root -> m0 -> m1 with m1 as the current node; no messages give a childless root that is
// itself the current node.
std::string ConversationSpec::json() const {
    std::string json = "{";
    // Each optional field brings its own trailing comma, which is valid because the mapping always
    // follows.
    if (title) json += "\"title\":" + quoted(*title) + ",";
    if (created) json += "\"create_time\":" + number(*created) + ",";
    if (updated) json += "\"update_time\":" + number(*updated) + ",";
    json += "\"mapping\":{\"root\":{\"id\":\"root\",\"message\":null,\"parent\":null,\"children\":[";
    if (!messages.empty()) json += "\"m0\"";
    json += "]}";
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const std::string id = nodeId(i);
        const std::string parent = i == 0 ? "root" : nodeId(i - 1);
        json.append(",").append(quoted(id)).append(":{\"id\":").append(quoted(id));
        json.append(",\"message\":").append(messageJson(messages[i], id));
        json.append(",\"parent\":").append(quoted(parent)).append(",\"children\":[");
        // The last message gets an empty children list, which ends the branch.
        if (i + 1 < messages.size()) json += quoted(nodeId(i + 1));
        json += "]}";
    }
    json += "},\"current_node\":" + quoted(messages.empty() ? "root" : nodeId(messages.size() - 1));
    // One id fills both keys; without an id both are left out, so tests can cover conversations
    // that lack one.
    if (id) json += ",\"conversation_id\":" + quoted(*id) + ",\"id\":" + quoted(*id);
    json += std::string(",\"is_archived\":") + (archived ? "true" : "false");
    return json + ",\"safe_urls\":[],\"moderation_results\":[]}";
}

std::string exportJson(const std::vector<ConversationSpec>& conversations) {
    std::string json = "[";
    for (std::size_t i = 0; i < conversations.size(); ++i) {
        if (i > 0) json += ",\n";
        json += conversations[i].json();
    }
    return json + "]";
}

fs::path writeExport(const fs::path& zip, const std::vector<ConversationSpec>& conversations) {
    testsupport::writeExportZip(zip, exportJson(conversations));
    return zip;
}

// The reply comes five seconds after the first message. The update time is taken as given and not
// derived from the messages, so a test can move it alone to simulate a changed conversation.
ConversationSpec simpleConversation(std::string id, std::string title, double created, double updated) {
    ConversationSpec c;
    c.id = std::move(id);
    c.title = std::move(title);
    c.created = created;
    c.updated = updated;
    c.messages = {msg("user", "Hello there", created), msg("assistant", "General Kenobi", created + 5)};
    return c;
}

// The switch has no default, so a compiler can warn when a new event lacks a case here. The
// question mark is reached only by a value without a case.
std::string eventName(Scrollwick::Event event) {
    using E = Scrollwick::Event;
    switch (event) {
        case E::EXPORT_STARTED:
            return "EXPORT_STARTED";
        case E::ZIP_LOADING_STARTED:
            return "ZIP_LOADING_STARTED";
        case E::ZIP_LOADING_FINISHED:
            return "ZIP_LOADING_FINISHED";
        case E::PREV_EXPORT_SCAN_STARTED:
            return "PREV_EXPORT_SCAN_STARTED";
        case E::PREV_EXPORT_CONV_FOUND:
            return "PREV_EXPORT_CONV_FOUND";
        case E::PREV_EXPORT_SCAN_FINISHED:
            return "PREV_EXPORT_SCAN_FINISHED";
        case E::PREV_EXPORT_INDEX_FOUND:
            return "PREV_EXPORT_INDEX_FOUND";
        case E::WROTE_INDEX:
            return "WROTE_INDEX";
        case E::CONV_LIST_PROCESSING_STARTED:
            return "CONV_LIST_PROCESSING_STARTED";
        case E::SKIPPED_CONV_BEFORE:
            return "SKIPPED_CONV_BEFORE";
        case E::SKIPPED_CONV_AFTER:
            return "SKIPPED_CONV_AFTER";
        case E::SKIPPED_CONV_NOUPDATE:
            return "SKIPPED_CONV_NOUPDATE";
        case E::SKIPPED_ARCHIVED:
            return "SKIPPED_ARCHIVED";
        case E::CONV_EXPORTED:
            return "CONV_EXPORTED";
        case E::CONV_EXPORT_ERROR:
            return "CONV_EXPORT_ERROR";
        case E::CONV_LIST_PROCESSING_FINISHED:
            return "CONV_LIST_PROCESSING_FINISHED";
        case E::EXPORT_FINISHED:
            return "EXPORT_FINISHED";
    }
    return "?";
}

void RecordingView::accept(Scrollwick::Event event, const State& state) {
    using E = Scrollwick::Event;
    // Recorded before the checks, so the searches below count the current event too: the
    // conversations must already be set when ZIP_LOADING_FINISHED is heard.
    events.push_back(event);
    std::string line = eventName(event);
    // Notes a breach and lets the run go on. The line holds just the event name while the promises
    // are checked; details are added afterwards.
    auto promise = [&](bool kept, const char* what) {
        if (!kept) brokenPromises.push_back(line + ": " + what);
    };
    // A skipped or exported conversation must be the newest entry of its list by the time its
    // event is sent. The null test keeps a null entry from matching a missing current
    // conversation.
    auto last = [&](const State::ConversationList& list) {
        return !list.empty() && list.back() == state.currentConversation() && list.back() != nullptr;
    };
    const bool loaded = std::find(events.begin(), events.end(), E::ZIP_LOADING_FINISHED) != events.end();
    const bool listed =
        std::find(events.begin(), events.end(), E::CONV_LIST_PROCESSING_STARTED) != events.end();
    const bool listDone =
        std::find(events.begin(), events.end(), E::CONV_LIST_PROCESSING_FINISHED) != events.end();
    // Checked in both directions: conversations that are set before loading has finished break the
    // promise as well. The index path below is checked one way only, so it may be known before the
    // list starts.
    promise(loaded == state.conversations().has_value(), "conversations are set once loaded");
    promise(!listed || state.indexPath().has_value(), "the index path is set");
    promise(!listDone || (state.currentConversation() == nullptr && !state.currentPath()),
            "no current conversation or path after the list");
    promise(state.currentError().has_value() == (event == E::CONV_EXPORT_ERROR),
            "a current error only with its event");
    switch (event) {
        case E::SKIPPED_CONV_BEFORE:
            promise(last(state.skippedByBeforeFilter()), "listed");
            break;
        case E::SKIPPED_CONV_AFTER:
            promise(last(state.skippedByAfterFilter()), "listed");
            break;
        case E::SKIPPED_ARCHIVED:
            promise(last(state.skippedBecauseArchived()), "listed");
            break;
        case E::SKIPPED_CONV_NOUPDATE:
            promise(last(state.skippedBecauseNotUpdated()), "listed");
            break;
        case E::CONV_EXPORTED:
            promise(last(state.exported()), "listed");
            promise(state.currentPath().has_value() && state.currentPath()->is_absolute(), "absolute path");
            break;
        case E::CONV_EXPORT_ERROR:
            // The last() helper does not fit here, because a failure of the index has no current
            // conversation; its entry in the list is then null and equals the null current one.
            promise(!state.exportErrors().empty() &&
                        state.exportErrors().back() == state.currentConversation() &&
                        state.currentError()->conv == state.currentConversation(),
                    "the failure is listed first");
            break;
        case E::PREV_EXPORT_CONV_FOUND: {
            const auto& found = state.foundNote();
            const auto id = found ? found->note->yamlString("chatGPT_conversation_id") : std::nullopt;
            const auto& byId = state.previouslyExportedConversations();
            // A note without an id ends at byId.end() and so counts as a broken promise.
            const auto it = id ? byId.find(*id) : byId.end();
            promise(it != byId.end() && it->second == found->note, "the found note is mapped by its id");
            break;
        }
        default:
            break;
    }
    // Relative paths keep the expected lines independent of the temporary folder: with root
    // /tmp/a/vault, /tmp/a/vault/x/n.md is shown as x/n.md. Without a root the full path is kept.
    auto shown = [this](const fs::path& path) {
        return root.empty() ? path.string() : path.lexically_relative(root).string();
    };
    switch (event) {
        case E::SKIPPED_CONV_BEFORE:
        case E::SKIPPED_CONV_AFTER:
        case E::SKIPPED_ARCHIVED:
        case E::SKIPPED_CONV_NOUPDATE:
            line += " " + state.currentConversation()->conversation_id.value_or("null");
            break;
        case E::CONV_EXPORTED:
            line += " " + state.currentConversation()->conversation_id.value_or("null") + " " +
                    shown(*state.currentPath());
            break;
        case E::CONV_EXPORT_ERROR: {
            const auto& error = *state.currentError();
            line += " " +
                    (state.currentConversation() != nullptr
                         ? state.currentConversation()->conversation_id.value_or("null")
                         : std::string("index")) +
                    " " + shown(error.mdPath);
            // Message and kind are added together, so the same index in both vectors describes the
            // same failure.
            errorMessages.push_back(error.message);
            errorKinds.push_back(error.exceptionKind());
            break;
        }
        case E::PREV_EXPORT_CONV_FOUND:
            line += " " + shown(state.foundNote()->mdPath);
            break;
        case E::PREV_EXPORT_INDEX_FOUND:
            line += " " + shown(state.previouslyExportedIndex()->path());
            break;
        default:
            break;
    }
    // Added once per event, after its details, so lines and events stay parallel.
    lines.push_back(line);
}

// The clock starts at 12:30:12.345678 UTC, which is 08:30:12 in the zone set above. The view is
// optional and held by pointer, so it has to outlive the run.
TestRun::TestRun(const scrollwick::lib::CmdKeep& options, RecordingView* view)
    : Scrollwick(options),
      clock(std::chrono::sys_days{std::chrono::year{2024} / 10 / 1} + std::chrono::hours{12} +
            std::chrono::minutes{30} + std::chrono::seconds{12} + std::chrono::microseconds{345678}),
      _view(view) {
    if (_view != nullptr) addView(*_view);
}

// Rethrowing is how the type and message are read from the exception pointer; anything not derived
// from std::exception stays a question mark.
void TestRun::fatal(std::exception_ptr error, std::string_view activity) {
    std::string what = "?";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        what = util::shortTypeName(e) + ": " + e.what();
    } catch (...) {
    }
    std::string heard;
    if (_view != nullptr)
        for (const auto& event : _view->events) heard += eventName(event) + " ";
    std::cerr << "heard: " << heard << "| fatal while " << activity << " | " << what << std::endl;
    // Ends the process at once, without unwinding the stack or running static destructors and exit
    // handlers. Returning instead would break the noreturn contract.
    std::_Exit(4);
}

RunOptions Workspace::options() const {
    RunOptions options;
    options.zip = zip();
    options.output = vault();
    return options;
}

RecordingView Workspace::run(const std::vector<ConversationSpec>& conversations) {
    return run(conversations, options());
}

// The archive goes to options.zip, not to zip(), so the run reads the file just written even when
// a test chose another location.
RecordingView Workspace::run(const std::vector<ConversationSpec>& conversations, const RunOptions& options) {
    writeExport(options.zip, conversations);
    return runArchive(options);
}

// The options and the view are declared before the run and therefore outlive it. Root and clock
// are set before export_() starts, since events use the root as they arrive. The root comes from
// the completed options because relative paths need the same absolute, normalized form as the
// paths reported.
RecordingView Workspace::runArchive(const RunOptions& options) {
    auto cmd = makeOptions(options);
    RecordingView view;
    view.root = cmd->outputDirectory();
    TestRun run(*cmd, &view);
    if (clock) run.clock = *clock;
    run.export_();
    return view;
}

std::string Workspace::read(const fs::path& relativeToVault) const {
    return testsupport::readFile(vault() / relativeToVault);
}

// Lets a test place or change a note between runs. It is const because only the disk changes, not
// the workspace.
void Workspace::write(const fs::path& relativeToVault, const std::string& content) const {
    testsupport::writeFile(vault() / relativeToVault, content);
}

}  // namespace runfixture
