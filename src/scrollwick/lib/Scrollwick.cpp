#include "scrollwick/lib/Scrollwick.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <set>
#include <string_view>
#include <system_error>
#include <unordered_set>

#include <fmt/format.h>

#include "openai/chatgpt/types/ConversationsReader.hpp"
#include "openai/chatgpt/types/PackedMessages.hpp"
#include "scrollwick/helpers/DateTimeParseError.hpp"
#include "scrollwick/lib/CmdKeep.hpp"
#include "scrollwick/lib/DirectoryWalk.hpp"
#include "scrollwick/lib/ExportArchive.hpp"
#include "scrollwick/lib/ExportLoader.hpp"
#include "scrollwick/lib/FrontMatterKeys.hpp"
#include "scrollwick/lib/Messages.hpp"
#include "scrollwick/lib/VaultChanges.hpp"
#include "scrollwick/lib/VaultScan.hpp"
#include "scrollwick/lib/YAML.hpp"
#include "scrollwick/rendering/DefaultRenderer.hpp"
#include "util/Console.hpp"
#include "util/Emoji.hpp"
#include "util/Exceptions.hpp"
#include "util/Filename.hpp"
#include "util/Oops.hpp"
#include "util/Product.hpp"
#include "util/Text.hpp"
#include "util/Warnings.hpp"

namespace scrollwick::lib {

namespace fs = std::filesystem;
using helpers::DateTimeHelper;
using openai::chatgpt::types::Message;

namespace {

constexpr std::string_view CONVERSATIONS_ENTRY = "conversations.json";
constexpr std::string_view EXPORTING = "exporting your chats";
constexpr std::string_view SCANNING = "scanning your output directory";
constexpr std::string_view UNDATED = "Undated";

// The stored update time of an earlier note; one that cannot be read counts as missing.
std::optional<openai::chatgpt::types::Instant> storedUpdateTime(const obsidian::Note& note) {
    try {
        return note.yamlInstant(keys::UPDATE_TIME);
    } catch (const helpers::DateTimeParseError&) {
        return std::nullopt;
    } catch (const util::RangeError&) {
        return std::nullopt;
    }
}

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

struct IndexOrder {
    bool operator()(const Scrollwick::IndexEntry& a, const Scrollwick::IndexEntry& b) const {
        return a.compareTo(b) < 0;
    }
};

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
    const std::size_t cores = util::ThreadPool::availableCores();
    if (cores > 1) _pool = std::make_unique<util::ThreadPool>(cores);
    fire(Event::EXPORT_STARTED);
    try {
        // The scan reads the notes while the export loads; the views hear of it in its turn.
        std::optional<ScanAhead> scanAhead;
        if (_pool && !_options.noscan()) scanAhead.emplace(_options.outputDirectory());
        processZipFile();
        if (!_options.noscan()) scanVault(scanAhead ? &scanAhead->result() : nullptr);
        scanAhead.reset();
        _indexPath =
            _existingIndex ? _existingIndex->path() : _options.conversationDirectory() / INDEX_FILE_NAME;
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

void Scrollwick::processZipFile() {
    ExportArchive archive(_options.zipPath());
    if (!_pool) {
        auto entry = archive.openEntry(CONVERSATIONS_ENTRY);
        loadConversations(*entry);
        return;
    }
    std::unique_ptr<ZipRawStream> stored = archive.openStored(CONVERSATIONS_ENTRY);
    fire(Event::ZIP_LOADING_STARTED);
    std::optional<LoadedExport> loaded = ExportLoader::readAhead(std::move(stored), *_pool);
    if (!loaded) {
        // Read again the plain way, which tells what is wrong, if anything.
        auto entry = archive.openEntry(CONVERSATIONS_ENTRY);
        loaded = ExportLoader::read(*entry);
    }
    keep(std::move(*loaded));
    fire(Event::ZIP_LOADING_FINISHED);
}

void Scrollwick::loadConversations(util::ByteSource& entry) {
    fire(Event::ZIP_LOADING_STARTED);
    keep(ExportLoader::read(entry));
    fire(Event::ZIP_LOADING_FINISHED);
}

void Scrollwick::keep(LoadedExport&& loaded) {
    _branches = std::move(loaded.branches);
    _conversations = std::move(loaded.conversations);
}

// ---------------------------------------------------------------------------------------
// Scan

void Scrollwick::scanVault(VaultScan* done) {
    fire(Event::PREV_EXPORT_SCAN_STARTED);
    VaultScan here;
    if (done == nullptr) {
        here.run(_options.outputDirectory(), std::atomic<bool>(false));
        done = &here;
    }
    try {
        for (VaultScan::Found& found : done->found) {
            const obsidian::Note& note = *found.note;
            if (auto id = note.yamlString(keys::CONVERSATION_ID)) {
                _foundNote = FoundNote{found.note, found.path};
                _existingNotesById[*id] = found.note;
                fire(Event::PREV_EXPORT_CONV_FOUND);
            } else if (!_existingIndex) {
                _existingIndex = note;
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
    NotesAhead ahead(_pool.get(), _pool ? 4 * _pool->size() : 0);
    try {
        for (std::size_t index : order) {
            while (!ahead.empty() && (ahead.full() || ahead.frontReady())) takeTurn(ahead);
            NotesAhead::Entry entry;
            try {
                entry = plan(index, selection, ahead, changes);
            } catch (...) {
                // What comes before this conversation happens first, as it would have.
                while (!ahead.empty()) takeTurn(ahead);
                throw;
            }
            const bool write = entry.plan.outcome == NotePlan::Outcome::Write;
            const fs::path notePath = entry.plan.notePath;
            ahead.add(std::move(entry), write ? std::function<MadeNote()>([this, index, notePath] {
                          return makeNote(index, notePath);
                      })
                                              : std::function<MadeNote()>());
        }
        while (!ahead.empty()) takeTurn(ahead);
    } catch (...) {
        // Notes whose turn did not come are dropped, and so are the folders made for them.
        const std::vector<std::vector<fs::path>> folders = ahead.drop();
        for (auto it = folders.rbegin(); it != folders.rend(); ++it) changes.removeFolders(*it);
        throw;
    }
    _curConv = nullptr;
    _curPath.reset();
    fire(Event::CONV_LIST_PROCESSING_FINISHED);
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

bool Scrollwick::isUpToDate(const obsidian::Note& note, const Conversation& conversation) const {
    const auto stored = storedUpdateTime(note);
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
    // The filters in their order: archived, after, before.
    if (selection.skipArchived && conversation.is_archived) {
        entry.plan.outcome = Outcome::SkippedArchived;
        return entry;
    }
    if (selection.start) {
        const auto created = conversation.created();
        if (!created || *created < *selection.start) {
            entry.plan.outcome = Outcome::SkippedAfter;
            return entry;
        }
    }
    if (selection.end) {
        const auto created = conversation.created();
        if (!created || *created >= *selection.end) {
            entry.plan.outcome = Outcome::SkippedBefore;
            return entry;
        }
    }

    const fs::path defaultPath = _options.conversationDirectory() / pathFor(conversation);
    const std::string claim = VaultChanges::claimKey(defaultPath);
    // What lies at the default path and beside it may still change by notes made ahead.
    auto settle = [&](bool linked) {
        if (_options.dryrun()) return;
        while (!ahead.empty() && (linked || ahead.claimed(claim))) takeTurn(ahead);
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
        entry.plan.notePath = util::Filename::deconflict(defaultPath, [&](const fs::path& candidate) {
            if (!_options.dryrun() && !linked) linked = changes.isLinked(candidate);
        });
        if (linked && !ahead.empty() && !_options.dryrun()) {
            settle(true);
            entry.plan.notePath = util::Filename::deconflict(defaultPath);
        }
        entry.claim = claim;
    }

    entry.plan.outcome = Outcome::Write;
    if (!_options.dryrun()) {
        entry.createdFolders =
            changes.createFolder(entry.plan.notePath.parent_path(), entry.plan.folderError);
        if (entry.plan.folderError) entry.plan.outcome = Outcome::FolderFailed;
    }
    return entry;
}

MadeNote Scrollwick::makeNote(std::size_t index, const fs::path& notePath) {
    MadeNote made;
    util::Warnings::Capture warnings;
    rendering::DefaultRenderer::Recording unhandled;
    try {
        NoteWriter writer = dryRunAwareWriter(notePath);
        convertToMarkdown((*_conversations)[index],
                          openai::chatgpt::types::PackedMessages::unpack(_branches[index]), notePath,
                          writer.text());
        writer.finish();
        made.writer.emplace(std::move(writer));
    } catch (...) {
        made.failure = std::current_exception();
    }
    made.warnings = warnings.take();
    made.unhandled = unhandled.take();
    return made;
}

void Scrollwick::takeTurn(NotesAhead& ahead) {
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
    MadeNote made = entry.made.get();
    // What making the note told comes now, as if it were made now.
    if (!made.warnings.empty()) util::Warnings::write(made.warnings);
    rendering::DefaultRenderer::replay(std::move(made.unhandled));
    try {
        if (made.failure) std::rethrow_exception(made.failure);
        made.writer->commit();
    } catch (const util::IoError&) {
        reportWriteFailure(std::current_exception(), &conversation,
                           fmt::format("I can't write to the the markdown file \"{}\"",
                                       fs::absolute(plan.notePath).string()),
                           plan.notePath);
        return;
    }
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
    convertToMarkdown(conversation, conversation.messages(), *_curPath, out);
}

void Scrollwick::convertToMarkdown(const Conversation& conversation, const std::vector<Message>& messages,
                                   const fs::path& notePath, std::string& out) {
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
        .append(markdownLink("Conversation Index", relativePath(notePath.parent_path(), *_indexPath)))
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
    std::set<IndexEntry, IndexOrder> entries;
    std::unordered_set<std::string_view> rewrittenIds;
    for (std::size_t i = 0; i < _exported.size(); ++i) {
        const Conversation& c = *_exported[i];
        entries.insert(IndexEntry{c.updated(), _exportedPaths[i], c.displayTitle()});
        if (c.conversation_id) rewrittenIds.insert(*c.conversation_id);
    }
    for (const auto& [id, note] : _existingNotesById) {
        if (rewrittenIds.count(id) != 0) continue;
        entries.insert(IndexEntry{storedUpdateTime(*note), note->path(), titleOf(*note)});
    }

    const fs::path indexPath = *_indexPath;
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
    const fs::path indexFolder = indexPath.parent_path();
    const fs::path& newNotes = _options.conversationDirectory();
    std::string previousMonth;
    std::string previousDay;
    bool first = true;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        std::string month =
            it->updated ? DateTimeHelper::toVerboseLocalMonthAndYear(*it->updated) : std::string(UNDATED);
        std::string day =
            it->updated ? DateTimeHelper::toVerboseLocalDate(*it->updated) : std::string(UNDATED);
        if (first || month != previousMonth) out.append("## ").append(month).append("\n");
        if (first || day != previousDay) out.append("- **").append(day).append("**\n");
        const fs::path note = newNotes / it->relativeVaultPath;
        out.append("  - ").append(markdownLink(it->title, relativePath(indexFolder, note))).append("\n");
        previousMonth = std::move(month);
        previousDay = std::move(day);
        first = false;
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
