/*
 * Turns the events of a run into console text. accept() receives each event with the current
 * state, prints the simple ones itself and passes the others to a method, several of them virtual
 * so that a derived view can show the step differently. Normal output goes through out() and
 * outStyled() to standard output, write failures through warn() to standard error. The view keeps
 * no data of its own: counts, paths and titles are read from the state at the time of the event.
 */
#include "scrollwick/lib/VerboseCliView.hpp"

#include "scrollwick/lib/CmdKeep.hpp"
#include "scrollwick/lib/FrontMatterKeys.hpp"
#include "util/Console.hpp"
#include "util/Paths.hpp"

#include <filesystem>
#include <optional>

namespace scrollwick::lib {

namespace fs = std::filesystem;
using util::Console;

namespace {

std::string absoluteText(const fs::path& path) { return util::paths::absolute(path).string(); }

// Missing values in this view are printed as the word null, so a line keeps its shape.
std::string absoluteText(const std::optional<fs::path>& path) {
    return path ? absoluteText(*path) : std::string("null");
}

std::string isoDate(const std::optional<CmdKeep::Date>& date) { return date ? date->toString() : "null"; }

std::string titleOf(const openai::chatgpt::types::Conversation* conversation) {
    return conversation ? conversation->displayTitle() : std::string("null");
}

std::string idOf(const openai::chatgpt::types::Conversation* conversation) {
    if (!conversation || !conversation->conversation_id) return "null";
    return *conversation->conversation_id;
}

std::int32_t countOf(std::size_t size) { return static_cast<std::int32_t>(size); }

// Before the conversations are loaded there is no list, which counts as 0.
std::int32_t conversationCount(const State& state) {
    const auto& conversations = state.conversations();
    return countOf(conversations ? conversations->size() : 0);
}

}  // namespace

void VerboseCliView::accept(Event event, const State& state) {
    const CmdKeep& options = state.options();
    switch (event) {
        case Event::EXPORT_STARTED:
            if (options.dryrun()) {
                out("This is only a dry run.  I won't make any changes to your filesystem.\n");
            }
            if (options.noscan()) out("I'm not going to look for previously exported conversations.\n");
            if (options.dryrun() || options.noscan()) out("\n");
            break;
        case Event::ZIP_LOADING_STARTED:
            // Ends without a line break, so that the finishing event completes the same line:
            // "Loading conversations from /a/b.zip... done (12 loaded)." Anything printed between
            // the two events would split it.
            out("Loading conversations from {}... ", absoluteText(options.zipPath()));
            break;
        case Event::ZIP_LOADING_FINISHED:
            out("done ({} loaded).\n", conversationCount(state));
            break;
        case Event::PREV_EXPORT_SCAN_STARTED:
            prevExportStarted(event, state);
            break;
        case Event::PREV_EXPORT_CONV_FOUND:
            prevExportFound(event, state);
            break;
        case Event::PREV_EXPORT_SCAN_FINISHED:
            prevExportFinished(event, state);
            break;
        case Event::PREV_EXPORT_INDEX_FOUND:
            // Reported with the end of the scan.
            break;
        case Event::WROTE_INDEX:
            // The event arrives in a dry run as well, so the wording has to tell the two cases
            // apart.
            if (options.dryrun()) {
                out("Would have written conversation index to {} if this were not a dry run.\n",
                    absoluteText(state.indexPath()));
            } else {
                out("Wrote conversation index to {}\n", absoluteText(state.indexPath()));
            }
            break;
        case Event::CONV_LIST_PROCESSING_STARTED:
            convListStarted(event, state);
            break;
        case Event::SKIPPED_CONV_BEFORE:
            // The message is complete when it is handed over, so a derived view can drop or
            // restyle it without knowing the reason for the skip.
            printSkippedConversation(
                state, fmt::format("Skipping because it did not begin before {}: {}",
                                   isoDate(options.before()), titleOf(state.currentConversation())));
            break;
        case Event::SKIPPED_CONV_AFTER:
            printSkippedConversation(
                state, fmt::format("Skipping because it did not begin on or after {}: {}",
                                   isoDate(options.after()), titleOf(state.currentConversation())));
            break;
        case Event::SKIPPED_CONV_NOUPDATE:
            printSkippedConversation(
                state, fmt::format("Skipping because it has not been updated since a previous export: {}",
                                   titleOf(state.currentConversation())));
            break;
        case Event::SKIPPED_ARCHIVED:
            printSkippedConversation(state, fmt::format("Skipping because it is archived: {}",
                                                        titleOf(state.currentConversation())));
            break;
        case Event::CONV_EXPORTED:
            convExported(event, state);
            break;
        case Event::CONV_EXPORT_ERROR:
            if (state.currentError()) warn(*state.currentError());
            break;
        case Event::CONV_LIST_PROCESSING_FINISHED:
            convListFinished(event, state);
            break;
        case Event::EXPORT_FINISHED:
            exportFinished(event, state);
            break;
    }
}

void VerboseCliView::prevExportStarted(Event, const State& state) {
    out("Looking for previously-exported conversations in {}...\n",
        absoluteText(state.options().outputDirectory()));
}

void VerboseCliView::prevExportFound(Event, const State& state) {
    const auto& found = state.foundNote();
    // Without a found note in the state nothing is printed.
    if (!found) return;
    std::optional<std::string> name;
    if (found->note) {
        // The title is preferred, then the conversation id, then the word null.
        name = found->note->yamlString(keys::CONVERSATION_TITLE);
        if (!name) name = found->note->yamlString(keys::CONVERSATION_ID);
    }
    out("  \"{}\" found at {}\n", name.value_or("null"), absoluteText(found->mdPath));
}

void VerboseCliView::prevExportFinished(Event, const State& state) {
    out("done ({} found).\n", countOf(state.previouslyExportedConversations().size()));
    // The index is reported here and not when it is found, which keeps it out of the list of
    // conversations.
    if (const auto& index = state.previouslyExportedIndex()) {
        out("Found a conversation index at {}\n", absoluteText(index->path()));
    }
}

void VerboseCliView::convListStarted(Event, const State& state) {
    out("Processing conversation{}...\n", maybeS(conversationCount(state)));
}

void VerboseCliView::convExported(Event, const State& state) {
    std::string path = "null";
    if (const auto& current = state.currentPath()) {
        // The path is shortened by comparing text only, without touching the file system:
        // /out/2024/x.md below /out is shown as 2024/x.md.
        path = current->lexically_relative(state.options().outputDirectory()).string();
    }
    // Colour, text and reset go out as one string, so no other output of this view can come
    // between them and take on the colour.
    outStyled(Console::fg(Console::Color::Green) +
              fmt::format("  Wrote conversation {} to {}\n", idOf(state.currentConversation()), path) +
              Console::reset());
}

void VerboseCliView::printSkippedConversation(const State&, const std::string& message) {
    // The message is passed as an argument and not as the format, because braces in a title would
    // otherwise be read as placeholders.
    out("  {}\n", message);
}

void VerboseCliView::convListFinished(Event, const State&) { out("Finished processing conversations.\n"); }

// Prints the headline in bright red and the details in bright yellow, then resets the style;
// leaving out the reset would colour whatever the terminal shows next. The labels are padded so
// that their colons line up in column 24.
void VerboseCliView::warn(const Scrollwick::Error& error) {
    // Flushes after each piece, as outStyled() does, which keeps the two streams in the order of
    // the events when both go to one terminal.
    auto err = [](std::string_view text) { std::cerr << text << std::flush; };
    err(Console::fgBright(Console::Color::Red));
    err(fmt::format("\n{}\n", error.message));
    err(Console::fgBright(Console::Color::Yellow));
    // A failure without a conversation has no title or id to show, so only the kind of error is
    // printed.
    if (error.conv != nullptr) {
        err(fmt::format("  I was trying to write: {}\n", error.conv->displayTitle()));
        err(fmt::format("   with conversation ID: {}\n", idOf(error.conv)));
        err(fmt::format("            to the file: {}\n", absoluteText(error.mdPath)));
        err(fmt::format("      but I encountered: {}\n", error.exceptionKind()));
    } else {
        err(fmt::format("          I encountered: {}\n", error.exceptionKind()));
    }
    err("\n");
    err(Console::reset());
}

void VerboseCliView::exportFinished(Event, const State& state) {
    const CmdKeep& options = state.options();
    out("\nResults:\n");
    // The width of 8 aligns the numbers to the right: 12 is printed after six spaces, 345 after
    // five.
    out("{:8} skipped because there have been no updates to the conversation since a previous "
        "export\n",
        countOf(state.skippedBecauseNotUpdated().size()));
    // The date filters get a line only when they were set, even if they skipped nothing. The other
    // reasons are listed with a count of 0 too.
    if (options.after()) {
        out("{:8} skipped because they did not begin on or after {}\n",
            countOf(state.skippedByAfterFilter().size()), isoDate(options.after()));
    }
    if (options.before()) {
        out("{:8} skipped because they did not begin before {}\n",
            countOf(state.skippedByBeforeFilter().size()), isoDate(options.before()));
    }
    out("{:8} skipped because the conversation is archived\n",
        countOf(state.skippedBecauseArchived().size()));

    std::int32_t failed = countOf(state.exportErrors().size());
    // The style is switched on and off under the same condition, so a count of 0 stays plain and
    // no colour leaks into the next line.
    if (failed > 0) outStyled(Console::fgBright(Console::Color::Red));
    out("{:8} skipped due to errors\n", failed);
    if (failed > 0) outStyled(Console::reset());

    std::int32_t written = countOf(state.exported().size());
    if (written > 0) outStyled(Console::fgBright(Console::Color::Green));
    out("{:8} {}\n", written,
        options.dryrun() ? "would have been converted to markdown if this were not a dry run"
                         : "converted to markdown");
    if (written > 0) outStyled(Console::reset());

    out("--------\n{:8} total conversations\n\n", conversationCount(state));
    // Has to come last, after all the styled text above has been written.
    Console::uninstall();
}

// The flush makes an unfinished line, such as the one printed while loading, appear at once.
void VerboseCliView::outStyled(std::string_view text) { std::cout << text << std::flush; }

// 1 gives "conversation"; 0 and 2 give "conversations".
std::string VerboseCliView::maybeS(std::int32_t count) { return count == 1 ? "" : "s"; }

}  // namespace scrollwick::lib
