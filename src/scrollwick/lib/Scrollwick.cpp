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
#include "scrollwick/lib/YAML.hpp"
#include "scrollwick/rendering/DefaultRenderer.hpp"
#include "util/Console.hpp"
#include "util/Emoji.hpp"
#include "util/Exceptions.hpp"
#include "util/Filename.hpp"
#include "util/Oops.hpp"
#include "util/Product.hpp"
#include "util/Text.hpp"

namespace scrollwick::lib {

namespace fs = std::filesystem;
using helpers::DateTimeHelper;
using openai::chatgpt::types::Message;

namespace {

constexpr std::string_view CONVERSATIONS_ENTRY = "conversations.json";
constexpr std::string_view EXPORTING = "exporting your chats";
constexpr std::string_view SCANNING = "scanning your output directory";
constexpr std::string_view UNDATED = "Undated";

// Only a readable regular file (links followed) is read as a note: opening a FIFO can wait
// forever. A file that cannot be looked at is left to the reader, which reports it.
bool isReadableFile(const fs::path& path) {
    if (::access(path.c_str(), R_OK) != 0) return false;
    struct stat st {};
    return ::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode);
}

bool endsWithMd(std::string_view name) {
    if (name.size() < 3) return false;
    std::string_view tail = name.substr(name.size() - 3);
    return tail[0] == '.' && (tail[1] == 'm' || tail[1] == 'M') && (tail[2] == 'd' || tail[2] == 'D');
}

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
        processZipFile();
        if (!_options.noscan()) scanVault();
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

void Scrollwick::scanVault() {
    fire(Event::PREV_EXPORT_SCAN_STARTED);
    try {
        const fs::path& root = _options.outputDirectory();
        struct stat st {};
        if (::stat(root.c_str(), &st) == 0)
            DirectoryWalk::walk(root, [this](const fs::path& path) { scanFile(path); });
    } catch (...) {
        fire(Event::PREV_EXPORT_SCAN_FINISHED);
        throw;
    }
    fire(Event::PREV_EXPORT_SCAN_FINISHED);
}

void Scrollwick::scanFile(const fs::path& path) {
    if (!endsWithMd(path.filename().native()) || !isReadableFile(path)) return;

    std::optional<obsidian::Note> note;
    try {
        note.emplace(path);
    } catch (const util::IoError&) {
        _foundNote.reset();
        fatal(std::current_exception(), SCANNING);
    }

    if (auto id = note->yamlString(keys::CONVERSATION_ID)) {
        auto shared = std::make_shared<const obsidian::Note>(std::move(*note));
        _foundNote = FoundNote{shared, path};
        _existingNotesById[*id] = std::move(shared);
        fire(Event::PREV_EXPORT_CONV_FOUND);
    } else if (note->yamlBoolean(keys::CONVERSATION_INDEX).value_or(false) && !_existingIndex) {
        _existingIndex = std::move(*note);
        fire(Event::PREV_EXPORT_INDEX_FOUND);
    }
}

// ---------------------------------------------------------------------------------------
// Selection and placement

Scrollwick::Condition Scrollwick::archivedFilter() {
    if (!_options.skipArchived()) return [](const Conversation&) { return true; };
    return [this](const Conversation& c) {
        if (!c.is_archived) return true;
        _skippedBecauseArchived.push_back(&c);
        fire(Event::SKIPPED_ARCHIVED);
        return false;
    };
}

Scrollwick::Condition Scrollwick::afterFilter() {
    const auto after = _options.after();
    if (!after) return [](const Conversation&) { return true; };
    const Instant start = DateTimeHelper::local().zone().startOfDay(*after);
    return [this, start](const Conversation& c) {
        const auto created = c.created();
        if (created && *created >= start) return true;
        _skippedByAfterFilter.push_back(&c);
        fire(Event::SKIPPED_CONV_AFTER);
        return false;
    };
}

Scrollwick::Condition Scrollwick::beforeFilter() {
    const auto before = _options.before();
    if (!before) return [](const Conversation&) { return true; };
    const Instant end = DateTimeHelper::local().zone().startOfDay(*before);
    return [this, end](const Conversation& c) {
        const auto created = c.created();
        if (created && *created < end) return true;
        _skippedByBeforeFilter.push_back(&c);
        fire(Event::SKIPPED_CONV_BEFORE);
        return false;
    };
}

void Scrollwick::processConversations() {
    fire(Event::CONV_LIST_PROCESSING_STARTED);
    const Condition archived = archivedFilter();
    const Condition after = afterFilter();
    const Condition before = beforeFilter();

    const std::vector<Conversation>& all = *_conversations;
    std::vector<std::size_t> order(all.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&all](std::size_t a, std::size_t b) { return processingOrder(&all[a], &all[b]); });

    for (std::size_t i : order) {
        const Conversation* c = &all[i];
        _curConv = c;
        if (!archived(*c) || !after(*c) || !before(*c)) continue;
        processConversation(i);
    }
    _curConv = nullptr;
    _curPath.reset();
    fire(Event::CONV_LIST_PROCESSING_FINISHED);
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
    if (!conversation.conversation_id || !isReadableFile(path)) return std::nullopt;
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

void Scrollwick::processConversation(std::size_t index) {
    const Conversation& conversation = (*_conversations)[index];
    const fs::path defaultPath = _options.conversationDirectory() / pathFor(conversation);

    std::optional<obsidian::Note> noteAtDefault;
    const obsidian::Note* earlier = nullptr;
    if (_options.noscan()) {
        noteAtDefault = noteAtDefaultPath(defaultPath, conversation);
        if (noteAtDefault) earlier = &*noteAtDefault;
    } else if (conversation.conversation_id) {
        auto found = _existingNotesById.find(*conversation.conversation_id);
        if (found != _existingNotesById.end()) earlier = found->second.get();
    }

    if (earlier != nullptr) {
        // Rewritten in place, wherever the user has moved it and whatever it is called now.
        _curPath = earlier->path();
        if (!_options.force() && isUpToDate(*earlier, conversation)) {
            _skippedBecauseNotUpdated.push_back(&conversation);
            fire(Event::SKIPPED_CONV_NOUPDATE);
            return;
        }
    } else {
        _curPath = util::Filename::deconflict(defaultPath);
    }
    const fs::path notePath = *_curPath;

    if (!_options.dryrun()) {
        const fs::path folder = notePath.parent_path();
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec) {
            reportWriteFailure(
                std::make_exception_ptr(
                    util::IoError(fmt::format("I can't create \"{}\": {}", folder.string(), ec.message()))),
                &conversation, fmt::format("I can't create the directory \"{}\"", folder.string()), notePath);
            return;
        }
    }

    try {
        NoteWriter writer = dryRunAwareWriter(notePath);
        convertToMarkdown(conversation, openai::chatgpt::types::PackedMessages::unpack(_branches[index]),
                          notePath, writer.text());
        writer.close();
    } catch (const util::IoError&) {
        reportWriteFailure(
            std::current_exception(), &conversation,
            fmt::format("I can't write to the the markdown file \"{}\"", fs::absolute(notePath).string()),
            notePath);
        return;
    }
    _exported.push_back(&conversation);
    _exportedPaths.push_back(notePath);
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
