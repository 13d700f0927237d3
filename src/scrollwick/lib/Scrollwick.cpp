#include "scrollwick/lib/Scrollwick.hpp"

#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <string_view>
#include <system_error>
#include <unordered_set>

#include <fmt/format.h>

#include "openai/chatgpt/types/ConversationsReader.hpp"
#include "openai/chatgpt/types/PackedMessages.hpp"
#include "scrollwick/lib/CmdKeep.hpp"
#include "scrollwick/lib/ExportArchive.hpp"
#include "scrollwick/lib/ExportLoader.hpp"
#include "scrollwick/lib/FrontMatterKeys.hpp"
#include "scrollwick/lib/Messages.hpp"
#include "scrollwick/lib/VaultChanges.hpp"
#include "scrollwick/lib/VaultScan.hpp"
#include "scrollwick/lib/YAML.hpp"
#include "scrollwick/rendering/DefaultRenderer.hpp"
#include "util/Console.hpp"
#include "util/Descriptors.hpp"
#include "util/Emoji.hpp"
#include "util/Exceptions.hpp"
#include "util/Filename.hpp"
#include "util/Oops.hpp"
#include "util/Product.hpp"
#include "util/TaskGroup.hpp"
#include "util/Text.hpp"
#include "util/Warnings.hpp"

namespace scrollwick::lib {

namespace fs = std::filesystem;
using helpers::DateTimeHelper;
using openai::chatgpt::types::Message;

namespace {

// A turn taken while a later conversation is decided, that ended the run.
struct EarlierTurnFailed {
    std::exception_ptr failure;
};

constexpr std::string_view CONVERSATIONS_ENTRY = "conversations.json";
constexpr std::string_view EXPORTING = "exporting your chats";
constexpr std::string_view SCANNING = "scanning your output directory";
constexpr std::string_view UNDATED = "Undated";

// The run's order of conversations: creation second (none first), raw title and id in
// UTF-16 order (a missing one as the empty text). It agrees with the conversations'
// natural order wherever ids differ, and stays a strict order when an export repeats an id.
bool processingOrder(const openai::chatgpt::types::Conversation* a,
                     const openai::chatgpt::types::Conversation* b) {
    const auto ca = a->created();
    const auto cb = b->created();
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

void Scrollwick::addView(View& view) { _views.push_back(&view); }

void Scrollwick::fire(Event event) {
    if (event == Event::CONV_EXPORT_ERROR) _exportErrors.push_back(_curConv);
    for (View* view : _views) view->accept(event, *this);
}

// ---------------------------------------------------------------------------------------
// The run

void Scrollwick::export_() {
    std::lock_guard<std::mutex> guard(_lock);
    // Besides the workers: this thread, and while loading the inflating and the checking one.
    // Work ahead holds more files open at once than a run on one thread; a run that may be
    // short of descriptors works on one thread.
    const std::size_t cores = util::ThreadPool::availableCores();
    const std::size_t workers = cores > 4 ? cores - 3 : cores;
    if (cores > 1 && util::spareFileDescriptors() >= 64 + 2 * workers)
        _pool = std::make_unique<util::ThreadPool>(workers);
    fire(Event::EXPORT_STARTED);
    try {
        // The scan reads the notes while the export loads; the views hear of it in its turn.
        std::optional<ScanAhead> scanAhead;
        processZipFile(scanAhead);
        if (!_options.noscan()) scanVault(scanAhead ? &scanAhead->result() : nullptr);
        scanAhead.reset();
        _indexPath = indexPathFor(_existingIndex ? &*_existingIndex : nullptr);
        processConversations();
        writeIndex();
    } catch (const util::IoError&) {
        fatal(std::current_exception(), EXPORTING);
    }
    fire(Event::EXPORT_FINISHED);
    reportUnhandledTypes();
}

void Scrollwick::fatal(std::exception_ptr error, std::string_view activity) {
    util::Oops::fatal(std::move(error), &_options, activity);
}

Scrollwick::PreciseInstant Scrollwick::now() const {
    // Conversion times are written to the microsecond.
    return std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now());
}

// ---------------------------------------------------------------------------------------
// Loading

void Scrollwick::processZipFile(std::optional<ScanAhead>& scanAhead) {
    ExportArchive archive(_options.zipPath());
    if (!_pool) {
        auto entry = archive.openEntry(CONVERSATIONS_ENTRY);
        loadConversations(*entry);
        return;
    }
    std::unique_ptr<inflating::ZipRawStream> stored = archive.openStored(CONVERSATIONS_ENTRY);
    // Once the archive is open, as it was before any scan began.
    if (!_options.noscan())
        scanAhead.emplace(_options.outputDirectory(), std::max<std::size_t>(1, _pool->size() / 4));
    const ScanAhead* scan = scanAhead ? &*scanAhead : nullptr;
    fire(Event::ZIP_LOADING_STARTED);
    // What the filters let through, if it can be told now; a failure comes in its turn.
    std::optional<Selection> selection;
    try {
        selection = this->selection();
    } catch (...) {
    }
    const ExportLoader::Keeper keeper = [this, scan, &selection](Conversation&& bound) {
        return keepAhead(std::move(bound), scan, selection);
    };
    auto loaded = ExportLoader::readAhead(std::move(stored), *_pool, keeper,
                                          _pool->size() >= inflating::InflatePipeline::PARALLEL_WORKERS
                                              ? inflating::InflateMode::Segments
                                              : inflating::InflateMode::OneStream);
    if (!loaded) {
        // Read again the plain way, which tells what is wrong, if anything.
        auto entry = archive.openEntry(CONVERSATIONS_ENTRY);
        loaded = ExportLoader::read(*entry, keeper);
    }
    keep(std::move(*loaded));
    fire(Event::ZIP_LOADING_FINISHED);
}

void Scrollwick::loadConversations(util::ByteSource& entry) {
    fire(Event::ZIP_LOADING_STARTED);
    keep(ExportLoader::read(entry, ExportLoader::keepBranchUncompressed));
    fire(Event::ZIP_LOADING_FINISHED);
}

void Scrollwick::keep(std::vector<LoadedConversation>&& loaded) {
    std::vector<Conversation> conversations;
    conversations.reserve(loaded.size());
    _branches.reserve(loaded.size());
    _defaultPaths.reserve(loaded.size());
    _notesAhead.reserve(loaded.size());
    for (LoadedConversation& one : loaded) {
        conversations.push_back(std::move(one.conversation));
        _branches.push_back(std::move(one.branch));
        _defaultPaths.push_back(std::move(one.defaultPath));
        _notesAhead.push_back(std::move(one.note));
    }
    loaded = {};
    _conversations = std::move(conversations);
}

LoadedConversation Scrollwick::keepAhead(Conversation&& bound, const ScanAhead* scan,
                                         const std::optional<Selection>& selection) {
    // What its turn will find, where that can be told already: a conversation to be skipped
    // needs no branch, and one to be written gets its note made now, on the worker that bound
    // it. Anything in doubt keeps the branch and leaves the note to the turn.
    std::optional<fs::path> defaultPath;
    std::optional<fs::path> folder;
    bool skipped = false;
    try {
        defaultPath = _options.conversationDirectory() / pathFor(bound);
        if (selection && selection->drops(bound)) {
            skipped = true;
        } else if (const VaultScan* found = scan != nullptr ? scan->ready() : nullptr; found && selection) {
            const VaultScan::Found* earlier = nullptr;
            if (bound.conversation_id) {
                auto it = found->byId.find(*bound.conversation_id);
                if (it != found->byId.end()) earlier = it->second;
            }
            if (earlier != nullptr && !_options.force() && isUpToDate(earlier->updated, bound))
                skipped = true;
            else
                folder =
                    earlier != nullptr ? earlier->note->path().parent_path() : defaultPath->parent_path();
            if (folder) {
                LoadedConversation kept;
                kept.note = makeNoteAhead(bound, *folder, indexPathFor(found->index));
                bound.mapping.reset();
                kept.conversation = std::move(bound);
                kept.defaultPath = std::move(defaultPath);
                return kept;
            }
        }
    } catch (...) {
        skipped = false;
    }
    LoadedConversation kept;
    if (skipped) {
        bound.mapping.reset();
        kept.conversation = std::move(bound);
    } else {
        kept = ExportLoader::keepBranch(std::move(bound));
    }
    kept.defaultPath = std::move(defaultPath);
    return kept;
}

NoteAhead Scrollwick::makeNoteAhead(const Conversation& conversation, const fs::path& folder,
                                    const fs::path& indexPath) {
    NoteAhead note;
    note.folder = folder;
    note.indexPath = indexPath;
    util::Warnings::Capture warnings;
    rendering::DefaultRenderer::Recording unhandled;
    try {
        std::string text;
        convertToMarkdown(conversation, conversation.messages(), folder, indexPath, text);
        note.text = inflating::PackedText::of(text);
    } catch (...) {
        note.failure = std::current_exception();
    }
    note.warnings = warnings.take();
    note.unhandled = unhandled.take();
    return note;
}

fs::path Scrollwick::indexPathFor(const obsidian::Note* earlierIndex) const {
    return earlierIndex != nullptr ? earlierIndex->path()
                                   : _options.conversationDirectory() / INDEX_FILE_NAME;
}

void Scrollwick::keepBranchOf(std::size_t index) {
    if (_branches[index]) return;
    // Its turn found what loading did not foresee: the branch comes from the export again.
    ExportArchive archive(_options.zipPath());
    auto entry = archive.openEntry(CONVERSATIONS_ENTRY);
    std::vector<LoadedConversation> again = ExportLoader::read(*entry, ExportLoader::keepBranch);
    if (again.size() != _branches.size()) throw std::logic_error("the export changed during the run");
    for (std::size_t i = 0; i < again.size(); ++i)
        if (!_branches[i] && !_notesAhead[i]) _branches[i] = std::move(again[i].branch);
    if (!_branches[index]) _branches[index] = std::move(again[index].branch);
}

// ---------------------------------------------------------------------------------------
// Scan

void Scrollwick::scanVault(VaultScan* done) {
    fire(Event::PREV_EXPORT_SCAN_STARTED);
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
            if (found.id) {
                _foundNote = FoundNote{found.note, found.path};
                auto& earlier = _existingNotesById[*found.id];
                if (earlier) _storedUpdateTimes.erase(earlier.get());
                earlier = found.note;
                _storedUpdateTimes[found.note.get()] = found.updated;
                fire(Event::PREV_EXPORT_CONV_FOUND);
            } else if (!_existingIndex) {
                _existingIndex = *found.note;
                fire(Event::PREV_EXPORT_INDEX_FOUND);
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
// Selection and placement

void Scrollwick::processConversations() {
    fire(Event::CONV_LIST_PROCESSING_STARTED);
    const Selection selection = this->selection();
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
                make = [this, index, notePath = entry.plan.notePath, fresh = entry.claim.has_value(),
                        note = std::move(note)]() mutable {
                    return makeNote(index, notePath, fresh, std::move(note));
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

bool Scrollwick::Selection::drops(const Conversation& conversation) const {
    return dropping(conversation).has_value();
}

std::optional<NotePlan::Outcome> Scrollwick::Selection::dropping(const Conversation& conversation) const {
    // The filters in their order: archived, after, before.
    if (skipArchived && conversation.is_archived) return NotePlan::Outcome::SkippedArchived;
    if (start) {
        const auto created = conversation.created();
        if (!created || *created < *start) return NotePlan::Outcome::SkippedAfter;
    }
    if (end) {
        const auto created = conversation.created();
        if (!created || *created >= *end) return NotePlan::Outcome::SkippedBefore;
    }
    return std::nullopt;
}

Scrollwick::Selection Scrollwick::selection() const {
    Selection selection;
    selection.skipArchived = _options.skipArchived();
    if (const auto after = _options.after())
        selection.start = DateTimeHelper::local().zone().startOfDay(*after);
    if (const auto before = _options.before())
        selection.end = DateTimeHelper::local().zone().startOfDay(*before);
    return selection;
}

fs::path Scrollwick::pathFor(const Conversation& conversation) {
    const fs::path file = util::Filename::scrub(conversation.displayTitle()) + ".md";
    auto when = conversation.created();
    if (!when) when = conversation.updated();
    if (!when) return fs::path("undated") / file;
    // yyyy/MM/yyyy-MM-dd from the local date yyyy-MM-dd.
    const std::string date = DateTimeHelper::toIsoLocalDate(*when);
    const std::size_t dayDash = date.rfind('-');
    const std::size_t monthDash = date.rfind('-', dayDash - 1);
    return fs::path(date.substr(0, monthDash)) / date.substr(monthDash + 1, dayDash - monthDash - 1) / date /
           file;
}

std::optional<obsidian::Note> Scrollwick::noteAtDefaultPath(const fs::path& path,
                                                            const Conversation& conversation) const {
    if (!conversation.conversation_id || !VaultScan::isReadableFile(path)) return std::nullopt;
    try {
        obsidian::Note note(path);
        if (note.yamlString(keys::CONVERSATION_ID) == conversation.conversation_id) return note;
    } catch (const util::IoError&) {
        // An unreadable note there is no earlier note.
    }
    return std::nullopt;
}

std::optional<Scrollwick::Instant> Scrollwick::storedUpdateTime(const obsidian::Note& note) const {
    auto known = _storedUpdateTimes.find(&note);
    return known != _storedUpdateTimes.end() ? known->second : VaultScan::storedUpdateTime(note);
}

bool Scrollwick::isUpToDate(const obsidian::Note& note, const Conversation& conversation) const {
    return isUpToDate(storedUpdateTime(note), conversation);
}

bool Scrollwick::isUpToDate(const std::optional<Instant>& stored, const Conversation& conversation) {
    auto updated = conversation.updated();
    if (!updated) updated = conversation.created();
    return stored && updated && *stored >= *updated;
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
    // Only a conversation that reads or takes a name beside its default path needs its claim.
    std::optional<std::string> claimOf;
    auto claim = [&]() -> const std::string& {
        if (!claimOf) claimOf = VaultChanges::claimKey(defaultPath);
        return *claimOf;
    };
    // What lies at the default path and beside it may still change by notes made ahead.
    auto settle = [&](bool linked) {
        if (_options.dryrun()) return;
        try {
            while (!ahead.empty() && (linked || ahead.claimed(claim()))) takeTurn(ahead, changes);
        } catch (...) {
            throw EarlierTurnFailed{std::current_exception()};
        }
    };

    std::optional<obsidian::Note> noteAtDefault;
    const obsidian::Note* earlier = nullptr;
    if (_options.noscan()) {
        settle(changes.isLinked(defaultPath));
        noteAtDefault = noteAtDefaultPath(defaultPath, conversation);
        if (noteAtDefault) earlier = &*noteAtDefault;
    } else if (conversation.conversation_id) {
        auto found = _existingNotesById.find(*conversation.conversation_id);
        if (found != _existingNotesById.end()) earlier = found->second.get();
    }

    if (earlier != nullptr) {
        // Rewritten in place, wherever the user has moved it and whatever it is called now.
        entry.plan.notePath = earlier->path();
        if (!_options.force() && isUpToDate(*earlier, conversation)) {
            entry.plan.outcome = Outcome::SkippedNotUpdated;
            return entry;
        }
    } else {
        settle(false);
        bool linked = false;
        entry.plan.notePath = util::Filename::deconflict(
            defaultPath, [&](const fs::path& candidate) { return changes.exists(candidate, linked); });
        if (linked && !ahead.empty() && !_options.dryrun()) {
            settle(true);
            entry.plan.notePath = util::Filename::deconflict(defaultPath);
        }
        entry.claim = claim();
    }

    entry.plan.outcome = Outcome::Write;
    if (!_options.dryrun()) {
        entry.createdFolders =
            changes.createFolder(entry.plan.notePath.parent_path(), entry.plan.folderError);
        if (entry.plan.folderError) entry.plan.outcome = Outcome::FolderFailed;
    }
    return entry;
}

MadeNote Scrollwick::makeNote(std::size_t index, const fs::path& notePath, bool fresh,
                              std::optional<NoteAhead> ahead) {
    MadeNote made;
    util::Warnings::Capture warnings;
    rendering::DefaultRenderer::Recording unhandled;
    try {
        NoteWriter writer = dryRunAwareWriter(notePath);
        if (ahead) {
            // Made while loading: what making it told counts now that the file is open.
            made.warnings = std::move(ahead->warnings);
            made.unhandled = std::move(ahead->unhandled);
            if (ahead->failure) std::rethrow_exception(ahead->failure);
            writer.text() = ahead->text.text();
        } else {
            convertToMarkdown((*_conversations)[index],
                              openai::chatgpt::types::PackedMessages::unpack(_branches[index]->text()),
                              notePath.parent_path(), *_indexPath, writer.text());
        }
        writer.finish();
        if (fresh && _pool && writer.createsFile()) {
            writer.commit();
            made.placed = notePath;
        }
        made.writer.emplace(std::move(writer));
    } catch (...) {
        made.failure = std::current_exception();
    }
    if (!ahead) {
        made.warnings = warnings.take();
        made.unhandled = unhandled.take();
    }
    return made;
}

void Scrollwick::takeTurn(NotesAhead& ahead, VaultChanges& changes) {
    using Outcome = NotePlan::Outcome;
    NotesAhead::Entry entry = ahead.take();
    const NotePlan& plan = entry.plan;
    const Conversation& conversation = (*_conversations)[plan.index];
    _curConv = &conversation;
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
    MadeNote made = entry.made->take();
    // What making the note told comes now, as if it were made now.
    if (!made.warnings.empty()) util::Warnings::write(made.warnings);
    rendering::DefaultRenderer::replay(std::move(made.unhandled));
    try {
        if (made.failure) std::rethrow_exception(made.failure);
        if (!made.placed) made.writer->commit();
    } catch (const util::IoError&) {
        reportWriteFailure(std::current_exception(), &conversation,
                           fmt::format("I can't write to the the markdown file \"{}\"",
                                       fs::absolute(plan.notePath).string()),
                           plan.notePath);
        return;
    }
    if (entry.claim && !_options.dryrun()) changes.noteWritten(plan.notePath);
    _exported.push_back(&conversation);
    _exportedPaths.push_back(plan.notePath);
    fire(Event::CONV_EXPORTED);
}

void Scrollwick::reportWriteFailure(std::exception_ptr error, const Conversation* conversation,
                                    std::string message, const fs::path& mdPath) {
    _curError = Error{std::move(error), conversation, std::move(message), mdPath};
    try {
        fire(Event::CONV_EXPORT_ERROR);
    } catch (...) {
        _curError.reset();
        throw;
    }
    _curError.reset();
}

NoteWriter Scrollwick::dryRunAwareWriter(const fs::path& path) const {
    return _options.dryrun() ? NoteWriter::discarding() : NoteWriter::toFile(path);
}

// ---------------------------------------------------------------------------------------
// Conversation note

std::string Scrollwick::debracket(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c == '[') c = '(';
        else if (c == ']') c = ')';
    }
    return out;
}

std::string Scrollwick::cleanUrl(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 16);
    for (char c : text) {
        if (c == ' ') out += "%20";
        else if (c == '\\') out += '/';
        else out += c;
    }
    return out;
}

std::string Scrollwick::markdownLink(std::string_view text, std::string_view target) {
    std::string link;
    link.reserve(text.size() + target.size() + 8);
    link.append("[").append(debracket(text)).append("](").append(cleanUrl(target)).append(")");
    return link;
}

std::string Scrollwick::markdownLink(std::string_view text, const fs::path& target) {
    return markdownLink(text, std::string_view(target.generic_string()));
}

fs::path Scrollwick::relativePath(const fs::path& fromFolder, const fs::path& to) {
    fs::path relative = to.lexically_relative(fromFolder);
    return relative.empty() ? to : relative;
}

void Scrollwick::convertToMarkdown(const Conversation& conversation, std::string& out) {
    convertToMarkdown(conversation, conversation.messages(), _curPath->parent_path(), *_indexPath, out);
}

void Scrollwick::convertToMarkdown(const Conversation& conversation, const std::vector<Message>& messages,
                                   const fs::path& noteFolder, const fs::path& indexPath,
                                   std::string& out) const {
    const std::string title = conversation.displayTitle();
    YAML::format(out, conversation, messages, now());

    if (const auto created = conversation.created())
        out.append("*Chat started ").append(DateTimeHelper::toVerboseLocalDateTime(*created)).append("*\n");
    if (conversation.is_archived)
        out.append("*This conversation is archived on ChatGPT.* ").append(util::Emoji::ARCHIVED).append("\n");
    out.append("***View or continue on the web: ")
        .append(markdownLink(title, conversation.url()))
        .append("***\n");
    out.append("*")
        .append(markdownLink("Conversation Index", relativePath(noteFolder, indexPath)))
        .append("*\n");

    std::string previousSpeaker;
    for (const Message& message : messages) {
        // Messages without an author are left out like system messages.
        if (!message.author || message.author->isSystem()) continue;
        const std::optional<std::string> markdown = _renderers.render(message, conversation, _options);
        if (!markdown || util::text::isBlank(*markdown)) continue;
        std::string speaker = message.author->displayName();
        if (previousSpeaker.empty() || previousSpeaker != speaker) {
            out.append("\n---\n# ").append(speaker).append("\n");
            if (const auto created = message.created())
                out.append("*").append(DateTimeHelper::toVerboseLocalDateTime(*created)).append("*\n\n");
            previousSpeaker = std::move(speaker);
        } else {
            out += "\n";
        }
        out += *markdown;
        out += "\n";
    }
    out.append("\n---\n").append(Messages::markdownFooter()).append("\n");
}

// ---------------------------------------------------------------------------------------
// Index note

std::string Scrollwick::titleOf(const obsidian::Note& note) {
    const std::string fileName = util::Filename::removeExtension(note.path().filename().string());
    const std::optional<std::string> title = note.yamlString(keys::CONVERSATION_TITLE);
    if (title && util::Filename::scrub(*title) == fileName) return *title;
    return fileName;
}

void Scrollwick::writeIndex() {
    // The lines are made on the workers where there are some; whatever fails does so in the
    // order in which it would have, one line after another.
    std::vector<const obsidian::Note*> earlier;
    {
        std::unordered_set<std::string_view> rewrittenIds;
        for (const Conversation* c : _exported)
            if (c->conversation_id) rewrittenIds.insert(*c->conversation_id);
        for (const auto& [id, note] : _existingNotesById)
            if (rewrittenIds.count(id) == 0) earlier.push_back(note.get());
    }
    const std::size_t count = _exported.size() + earlier.size();
    std::vector<std::optional<IndexEntry>> made(count);
    std::vector<std::exception_ptr> failures(count);
    util::TaskGroup::forEach(_pool.get(), count, [&](std::size_t i) {
        try {
            if (i < _exported.size()) {
                const Conversation& c = *_exported[i];
                made[i] = IndexEntry{c.updated(), _exportedPaths[i], c.displayTitle()};
            } else {
                const obsidian::Note& note = *earlier[i - _exported.size()];
                made[i] = IndexEntry{storedUpdateTime(note), note.path(), titleOf(note)};
            }
        } catch (...) {
            failures[i] = std::current_exception();
        }
    });
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
    std::vector<IndexEntry> entries;
    entries.reserve(count);
    for (auto& entry : made) entries.push_back(std::move(*entry));
    made.clear();
    // Their order; of entries that compare equal the first stays, as in a set.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const IndexEntry& a, const IndexEntry& b) { return a.compareTo(b) < 0; });
    entries.erase(std::unique(entries.begin(), entries.end(),
                              [](const IndexEntry& a, const IndexEntry& b) { return a.compareTo(b) == 0; }),
                  entries.end());
    std::reverse(entries.begin(), entries.end());

    const fs::path indexPath = *_indexPath;
    const fs::path indexFolder = indexPath.parent_path();
    const fs::path& newNotes = _options.conversationDirectory();
    struct Line {
        std::string month;
        std::string day;
        std::string link;
        std::exception_ptr failure;
    };
    std::vector<Line> lines(entries.size());
    util::TaskGroup::forEach(_pool.get(), entries.size(), [&](std::size_t i) {
        const IndexEntry& entry = entries[i];
        Line& line = lines[i];
        try {
            line.month = entry.updated ? DateTimeHelper::toVerboseLocalMonthAndYear(*entry.updated)
                                       : std::string(UNDATED);
            line.day =
                entry.updated ? DateTimeHelper::toVerboseLocalDate(*entry.updated) : std::string(UNDATED);
            line.link =
                markdownLink(entry.title, relativePath(indexFolder, newNotes / entry.relativeVaultPath));
        } catch (...) {
            line.failure = std::current_exception();
        }
    });

    const std::string failure =
        fmt::format("I can't write to the the index \"{}\"", fs::absolute(indexPath).string());
    std::optional<NoteWriter> writer;
    try {
        writer.emplace(dryRunAwareWriter(indexPath));
    } catch (const util::IoError&) {
        reportWriteFailure(std::current_exception(), nullptr, failure, indexPath);
        return;
    }

    std::string& out = writer->text();
    out += Messages::indexHeader(std::chrono::floor<std::chrono::seconds>(now()));
    out += "\n";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        if (line.failure) std::rethrow_exception(line.failure);
        if (i == 0 || line.month != lines[i - 1].month) out.append("## ").append(line.month).append("\n");
        if (i == 0 || line.day != lines[i - 1].day) out.append("- **").append(line.day).append("**\n");
        out.append("  - ").append(line.link).append("\n");
    }
    out.append("\n---\n").append(Messages::indexFooter()).append("\n");

    try {
        writer->close();
    } catch (const util::IoError&) {
        reportWriteFailure(std::current_exception(), nullptr, failure, indexPath);
        return;
    }
    fire(Event::WROTE_INDEX);
}

// ---------------------------------------------------------------------------------------
// End-of-run report

void Scrollwick::reportUnhandledTypes() {
    const auto& types = rendering::DefaultRenderer::unhandledMessageTypes();
    if (types.empty()) return;
    std::cerr << util::Console::render(Messages::unhandledMessageTypes()) << std::flush;
    std::cerr << util::Console::render(fmt::format("\n@|bold [Please email the following to {}]|@\n",
                                                   util::product::SUPPORT_EMAIL))
              << std::flush;
    std::cerr << fmt::format("  - {} unhandled message type(s):\n", types.size()) << std::flush;
    for (const auto& [type, message] : types)
        std::cout << Messages::unexpectedMessageType_console(message) << std::flush;
}

}  // namespace scrollwick::lib
