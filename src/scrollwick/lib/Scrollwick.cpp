#include "scrollwick/lib/Scrollwick.hpp"

#include <algorithm>
#include <iostream>
#include <string_view>

#include <fmt/format.h>

#include "scrollwick/lib/CmdKeep.hpp"
#include "scrollwick/lib/Messages.hpp"
#include "scrollwick/lib/VaultChanges.hpp"
#include "scrollwick/lib/VaultScan.hpp"
#include "scrollwick/rendering/DefaultRenderer.hpp"
#include "util/Console.hpp"
#include "util/Exceptions.hpp"
#include "util/Filename.hpp"
#include "util/Oops.hpp"
#include "util/Product.hpp"
#include "util/Text.hpp"
#include "util/Warnings.hpp"

namespace scrollwick::lib {

namespace fs = std::filesystem;
using helpers::DateTimeHelper;

namespace {

// A turn taken while a later conversation is decided, that ended the run.
struct EarlierTurnFailed {
    // Wrapped in its own type so that processConversations can tell it from a failure of the plan
    // itself. It is rethrown at once, without first taking the turns that still wait.
    std::exception_ptr failure;
};

constexpr std::string_view EXPORTING = "exporting your chats";
constexpr std::string_view SCANNING = "scanning your output directory";

// The run's order of conversations: creation second (none first), raw title and id in
// UTF-16 order (a missing one as the empty text). It agrees with the conversations'
// natural order wherever ids differ, and stays a strict order when an export repeats an id.
bool processingOrder(const openai::chatgpt::types::Conversation* a,
                     const openai::chatgpt::types::Conversation* b) {
    const auto ca = a->created();
    const auto cb = b->created();
    // An undated conversation comes before a dated one. Two undated ones, or two of the same
    // second, fall through to the titles.
    if (ca != cb) return !ca || (cb && *ca < *cb);
    static const std::string EMPTY;
    int titles = util::text::compareUtf16(a->title ? *a->title : EMPTY, b->title ? *b->title : EMPTY);
    if (titles != 0) return titles < 0;
    return util::text::compareUtf16(a->conversation_id ? *a->conversation_id : EMPTY,
                                    b->conversation_id ? *b->conversation_id : EMPTY) < 0;
}

}  // namespace

Scrollwick::Scrollwick(const CmdKeep& options) : _options(options) {
    // The local zone is fixed from the first run object on.
    DateTimeHelper::local();
}

// Only the pointer is kept, so a view must outlive the run. Views hear each event in the order in
// which they were added.
void Scrollwick::addView(View& view) { _views.push_back(&view); }

void Scrollwick::fire(Event event) {
    // Recorded before the views are told, so that they find the failure in the list. For a failure
    // of the index the entry is null, because processConversations clears the current conversation
    // before the index is written.
    if (event == Event::CONV_EXPORT_ERROR) _exportErrors.push_back(_curConv);
    for (View* view : _views) view->accept(event, *this);
}

// ---------------------------------------------------------------------------------------
// The run

void Scrollwick::export_() {
    std::lock_guard<std::mutex> guard(_lock);
    _budget = threadBudget();
    if (_budget.workers > 0) _pool = std::make_unique<util::ThreadPool>(_budget.workers);
    fire(Event::EXPORT_STARTED);
    try {
        // The scan reads the notes while the export loads; the views hear of it in its turn.
        std::optional<ScanAhead> scanAhead;
        processZipFile(scanAhead);
        if (!_options.noscan()) scanVault(scanAhead ? &*scanAhead : nullptr);
        scanAhead.reset();
        _indexPath = indexPathFor(_earlier.index());
        processConversations();
        writeIndex();
        // Every task hands its failure on where it is awaited; one that did not still ends the run.
        if (_pool) _pool->rethrowIfFailed();
    } catch (const util::IoError&) {
        fatal(std::current_exception(), EXPORTING);
    }
    fire(Event::EXPORT_FINISHED);
    reportUnhandledTypes();
}

void Scrollwick::fatal(std::exception_ptr error, std::string_view activity) {
    util::Oops::fatal(std::move(error), &_options, activity);
}

ThreadBudget Scrollwick::threadBudget() const { return ThreadBudget::ofThisProcess(); }

Scrollwick::PreciseInstant Scrollwick::now() const {
    // Conversion times are written to the microsecond.
    return std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now());
}

// ---------------------------------------------------------------------------------------
// Scan

void Scrollwick::scanVault(ScanAhead* ahead) {
    fire(Event::PREV_EXPORT_SCAN_STARTED);
    // What ended the scan made ahead leaves here, as it would have left the scan made now.
    VaultScan* done = ahead != nullptr ? &ahead->result() : nullptr;
    VaultScan here;
    // A scan made ahead that failed may have failed for what loading held at the same time
    // (open files, say): the scan in its turn tells.
    if (done != nullptr && (done->unreadableNote || done->walkFailure)) done = nullptr;
    if (done == nullptr) {
        here.run(_options.outputDirectory(), std::atomic<bool>(false));
        done = &here;
    }
    try {
        for (VaultScan::Found& found : done->found) {
            switch (_earlier.add(found.note, found.id, found.updated, found.title)) {
                case EarlierNotes::Taken::Conversation:
                    _foundNote = FoundNote{found.note, found.path};
                    fire(Event::PREV_EXPORT_CONV_FOUND);
                    break;
                case EarlierNotes::Taken::Index:
                    fire(Event::PREV_EXPORT_INDEX_FOUND);
                    break;
                case EarlierNotes::Taken::Ignored:
                    break;
            }
        }
        if (done->unreadableNote) {
            _foundNote.reset();
            fatal(done->unreadableNote, SCANNING);
        }
        if (done->walkFailure) std::rethrow_exception(done->walkFailure);
    } catch (...) {
        fire(Event::PREV_EXPORT_SCAN_FINISHED);
        throw;
    }
    fire(Event::PREV_EXPORT_SCAN_FINISHED);
}

// ---------------------------------------------------------------------------------------
// The conversations, one turn each

void Scrollwick::processConversations() {
    fire(Event::CONV_LIST_PROCESSING_STARTED);
    const Selection selection = Selection::of(_options);
    const std::vector<Conversation>& all = *_conversations;
    std::vector<std::size_t> order(all.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&all](std::size_t a, std::size_t b) { return processingOrder(&all[a], &all[b]); });

    VaultChanges changes(_options.conversationDirectory());
    // Notes are made ahead of their turn, a few per worker; each conversation's events and
    // effects still come in its turn.
    NotesAhead ahead(_pool.get(), _pool ? 16 * _pool->size() : 0, &changes);
    try {
        for (std::size_t index : order) {
            while (!ahead.empty() && (ahead.full() || ahead.frontReady())) takeTurn(ahead, changes);
            NotesAhead::Entry entry;
            try {
                entry = plan(index, selection, ahead, changes);
            } catch (const EarlierTurnFailed& earlier) {
                // An earlier conversation's turn ended the run while this one waited for it.
                std::rethrow_exception(earlier.failure);
            } catch (...) {
                // What comes before this conversation happens first, as it would have.
                while (!ahead.empty()) takeTurn(ahead, changes);
                throw;
            }
            std::function<MadeNote()> make;
            if (entry.plan.outcome == NotePlan::Outcome::Write) {
                std::optional<NoteAhead> note = std::move(_notesAhead[index]);
                _notesAhead[index].reset();
                // A note made for another folder or index than its turn found is made again.
                if (note &&
                    (note->folder != entry.plan.notePath.parent_path() || note->indexPath != *_indexPath))
                    note.reset();
                if (!note) keepBranchOf(index);
                // The workers only read the run.
                make = [run = static_cast<const Scrollwick*>(this), index, notePath = entry.plan.notePath,
                        fresh = entry.fresh, note = std::move(note)]() mutable {
                    return run->makeNote(index, notePath, fresh, std::move(note));
                };
            }
            ahead.add(std::move(entry), std::move(make));
        }
        while (!ahead.empty()) takeTurn(ahead, changes);
    } catch (...) {
        // Notes whose turn did not come leave nothing behind.
        ahead.drop();
        throw;
    }
    _curConv = nullptr;
    _curPath.reset();
    fire(Event::CONV_LIST_PROCESSING_FINISHED);
}

NotesAhead::Entry Scrollwick::plan(std::size_t index, const Selection& selection, NotesAhead& ahead,
                                   VaultChanges& changes) {
    using Outcome = NotePlan::Outcome;
    const Conversation& conversation = (*_conversations)[index];
    NotesAhead::Entry entry;
    entry.plan.index = index;
    if (const auto dropped = selection.dropping(conversation)) {
        entry.plan.outcome = *dropped;
        return entry;
    }
    const fs::path defaultPath = _defaultPaths[index]
                                     ? *_defaultPaths[index]
                                     : _options.conversationDirectory() / pathFor(conversation);

    // What lies at a path and beside it may still change by the turns before this one whose
    // notes are under way: a read of it waits for the turns that claimed its name, or for all
    // of them where a link may make two names one file.
    auto settle = [&](const std::string& key, bool linked) {
        if (_options.dryrun()) return;
        try {
            while (!ahead.empty() && (linked || ahead.claimed(key))) takeTurn(ahead, changes);
        } catch (...) {
            throw EarlierTurnFailed{std::current_exception()};
        }
    };
    // Only a conversation that reads or takes a name needs its key.
    std::optional<std::string> defaultKey;
    auto keyOfDefault = [&]() -> const std::string& {
        if (!defaultKey) defaultKey = VaultChanges::claimKey(defaultPath);
        return *defaultKey;
    };

    // Without a scan, the earlier note is the one at the default path, as the turns before
    // this one left it.
    std::optional<obsidian::Note> noteAtDefault;
    std::optional<EarlierNote> earlier;
    if (_options.noscan()) {
        settle(keyOfDefault(), changes.isLinked(defaultPath));
        noteAtDefault = noteAtDefaultPath(defaultPath, conversation);
        if (noteAtDefault)
            earlier = EarlierNote{&*noteAtDefault, VaultScan::storedUpdateTime(*noteAtDefault)};
    } else {
        earlier = _earlier.of(conversation);
    }
    TurnDecision decision = TurnDecision::decide(conversation, selection, _options, earlier, defaultPath);
    switch (decision.kind) {
        case TurnDecision::Kind::Dropped:
            entry.plan.outcome = *decision.dropped;
            return entry;
        case TurnDecision::Kind::UpToDate:
            entry.plan.notePath = std::move(decision.notePath);
            entry.plan.outcome = Outcome::SkippedNotUpdated;
            return entry;
        case TurnDecision::Kind::Rewrite:
            // Without a scan a later copy of the conversation reads it there.
            entry.claim = noteAtDefault ? keyOfDefault() : VaultChanges::claimKey(decision.notePath);
            entry.plan.notePath = std::move(decision.notePath);
            break;
        case TurnDecision::Kind::New: {
            settle(keyOfDefault(), false);
            bool linked = false;
            entry.plan.notePath = util::Filename::deconflict(
                defaultPath, [&](const fs::path& candidate) { return changes.exists(candidate, linked); });
            if (linked && !ahead.empty() && !_options.dryrun()) {
                settle(keyOfDefault(), true);
                entry.plan.notePath = util::Filename::deconflict(defaultPath);
            }
            entry.claim = keyOfDefault();
            entry.fresh = true;
            break;
        }
    }

    entry.plan.outcome = Outcome::Write;
    if (!_options.dryrun()) {
        entry.createdFolders =
            changes.createFolder(entry.plan.notePath.parent_path(), entry.plan.folderError);
        if (entry.plan.folderError) entry.plan.outcome = Outcome::FolderFailed;
    }
    return entry;
}

void Scrollwick::takeTurn(NotesAhead& ahead, VaultChanges& changes) {
    using Outcome = NotePlan::Outcome;
    // Removes the entry from the queue, so from here on this turn answers for it and a later drop
    // does not touch its note.
    NotesAhead::Entry entry = ahead.take();
    const NotePlan& plan = entry.plan;
    const Conversation& conversation = (*_conversations)[plan.index];
    _curConv = &conversation;
    // In each skipping case the conversation joins its list before the event fires, so a view that
    // looks at the lists already finds it there.
    switch (plan.outcome) {
        case Outcome::SkippedArchived:
            _skippedBecauseArchived.push_back(&conversation);
            fire(Event::SKIPPED_ARCHIVED);
            return;
        case Outcome::SkippedAfter:
            _skippedByAfterFilter.push_back(&conversation);
            fire(Event::SKIPPED_CONV_AFTER);
            return;
        case Outcome::SkippedBefore:
            _skippedByBeforeFilter.push_back(&conversation);
            fire(Event::SKIPPED_CONV_BEFORE);
            return;
        case Outcome::SkippedNotUpdated:
            _curPath = plan.notePath;
            _skippedBecauseNotUpdated.push_back(&conversation);
            fire(Event::SKIPPED_CONV_NOUPDATE);
            return;
        case Outcome::FolderFailed: {
            _curPath = plan.notePath;
            const fs::path folder = plan.notePath.parent_path();
            // The error code kept by plan becomes an exception here, so that views get folder
            // failures in the same form as other write failures.
            reportWriteFailure(
                std::make_exception_ptr(util::IoError(
                    fmt::format("I can't create \"{}\": {}", folder.string(), plan.folderError.message()))),
                &conversation, fmt::format("I can't create the directory \"{}\"", folder.string()),
                plan.notePath);
            return;
        }
        case Outcome::Write:
            break;
    }
    _curPath = plan.notePath;
    // Waits if a worker is still busy with the note. Later notes may be ready already but can't
    // overtake it.
    MadeNote made = entry.made->take();
    // What making the note told comes now, as if it were made now.
    if (!made.warnings.empty()) util::Warnings::write(made.warnings);
    rendering::DefaultRenderer::replay(std::move(made.unhandled));
    try {
        if (made.failure) std::rethrow_exception(made.failure);
        // A note that is already in place needs no commit. An input or output failure in this
        // block costs only this conversation; anything else ends the run.
        if (!made.placed) made.writer->commit();
    } catch (const util::IoError&) {
        reportWriteFailure(std::current_exception(), &conversation,
                           fmt::format("I can't write to the the markdown file \"{}\"",
                                       fs::absolute(plan.notePath).string()),
                           plan.notePath);
        return;
    }
    // Told only of new notes that really exist, so that later searches for a free name see them. A
    // rewritten note took no new name.
    if (entry.claim && !_options.dryrun()) changes.noteWritten(plan.notePath);
    _exported.push_back(&conversation);
    // Paired by position with the list above, which writeIndex relies on, so both must grow
    // together.
    _exportedPaths.push_back(plan.notePath);
    fire(Event::CONV_EXPORTED);
}

void Scrollwick::reportWriteFailure(std::exception_ptr error, const Conversation* conversation,
                                    std::string message, const fs::path& mdPath) {
    // The error is visible to the views only while the event is being fired. It is cleared on both
    // ways out, so that a later event does not seem to carry it.
    _curError = Error{std::move(error), conversation, std::move(message), mdPath};
    try {
        fire(Event::CONV_EXPORT_ERROR);
    } catch (...) {
        _curError.reset();
        throw;
    }
    _curError.reset();
}

// ---------------------------------------------------------------------------------------
// End-of-run report

void Scrollwick::reportUnhandledTypes() {
    // Filled as the turns replay what the workers recorded, so it is complete only after the last
    // turn.
    const auto& types = rendering::DefaultRenderer::unhandledMessageTypes();
    if (types.empty()) return;
    std::cerr << util::Console::render(Messages::unhandledMessageTypes()) << std::flush;
    std::cerr << util::Console::render(fmt::format("\n@|bold [Please email the following to {}]|@\n",
                                                   util::product::SUPPORT_EMAIL))
              << std::flush;
    std::cerr << fmt::format("  - {} unhandled message type(s):\n", types.size()) << std::flush;
    // One sample message is printed for each type, on standard output, while the explanation goes
    // to the error stream. Redirecting one leaves the other on the console.
    for (const auto& [type, message] : types)
        std::cout << Messages::unexpectedMessageType_console(message) << std::flush;
}

}  // namespace scrollwick::lib
