// Loading the export: on one thread, the plain way; with workers, inflated and bound ahead
// while the scan reads the output folder, each bound conversation kept as its turn will need
// it, its note made already where its turn can be told.
#include <algorithm>

#include "scrollwick/lib/CmdKeep.hpp"
#include "scrollwick/lib/ExportArchive.hpp"
#include "scrollwick/lib/ExportLoader.hpp"
#include "scrollwick/lib/Scrollwick.hpp"
#include "scrollwick/lib/VaultScan.hpp"
#include "scrollwick/rendering/DefaultRenderer.hpp"
#include "util/Warnings.hpp"

namespace scrollwick::lib {

namespace fs = std::filesystem;

namespace {
constexpr std::string_view CONVERSATIONS_ENTRY = "conversations.json";
}

void Scrollwick::processZipFile(std::optional<ScanAhead>& scanAhead) {
    ExportArchive archive(_options.zipPath());
    if (!_pool) {
        auto entry = archive.openEntry(CONVERSATIONS_ENTRY);
        loadConversations(*entry);
        return;
    }
    std::unique_ptr<inflating::ZipRawStream> stored = archive.openStored(CONVERSATIONS_ENTRY);
    // Once the archive is open, as it was before any scan began.
    if (!_options.noscan()) scanAhead.emplace(_options.outputDirectory(), _budget.scanReaders);
    const ScanAhead* scan = scanAhead ? &*scanAhead : nullptr;
    fire(Event::ZIP_LOADING_STARTED);
    // What the filters let through, if it can be told now; a failure comes in its turn.
    std::optional<Selection> selection;
    try {
        selection = Selection::of(_options);
    } catch (...) {
    }
    // The workers only read the run.
    const ExportLoader::Keeper keeper = [run = static_cast<const Scrollwick*>(this), scan,
                                         &selection](Conversation&& bound) {
        return run->keepAhead(std::move(bound), scan != nullptr ? scan->ready() : nullptr, selection);
    };
    auto loaded = ExportLoader::readAhead(std::move(stored), *_pool, keeper,
                                          _budget.loading == ThreadBudget::Loading::Segments
                                              ? inflating::InflateMode::Segments
                                              : inflating::InflateMode::OneStream,
                                          _segmentBytes, _readBytes);
    if (!loaded) {
        // Read again the plain way, which tells what is wrong, if anything.
        auto entry = archive.openEntry(CONVERSATIONS_ENTRY);
        loaded = ExportLoader::read(*entry, keeper);
    }
    keep(std::move(*loaded));
    fire(Event::ZIP_LOADING_FINISHED);
}

void Scrollwick::loadInPieces(std::size_t segmentBytes, std::size_t readBytes) {
    _segmentBytes = segmentBytes;
    _readBytes = readBytes;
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

LoadedConversation Scrollwick::keepAhead(Conversation&& bound, const EarlierNotes* scanned,
                                         const std::optional<Selection>& selection) const {
    // What its turn will decide, where that can be told already: a conversation to be skipped
    // needs no branch, and one to be written gets its note made now, on the worker that bound
    // it. Its turn decides again, the same way; only a note's number is left to it. Anything
    // in doubt keeps the branch and leaves the note to the turn.
    std::optional<fs::path> defaultPath;
    bool skipped = false;
    try {
        defaultPath = _options.conversationDirectory() / pathFor(bound);
        if (selection && scanned != nullptr) {
            const TurnDecision decision =
                TurnDecision::decide(bound, *selection, _options, scanned->of(bound), *defaultPath);
            if (decision.writes()) {
                LoadedConversation kept;
                kept.note = makeNoteAhead(bound, decision.folder(), indexPathFor(scanned->index()));
                bound.mapping.reset();
                kept.conversation = std::move(bound);
                kept.defaultPath = std::move(defaultPath);
                return kept;
            }
            skipped = true;
        } else if (selection) {
            skipped = selection->drops(bound);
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
                                    const fs::path& indexPath) const {
    NoteAhead note;
    util::Warnings::Capture warnings;
    rendering::DefaultRenderer::Recording unhandled;
    try {
        note.folder = folder;
        note.indexPath = indexPath;
        std::string text;
        convertToMarkdown(conversation, conversation.messages(), folder, indexPath, text);
        note.text = inflating::PackedText::of(text);
    } catch (...) {
        note.failure = std::current_exception();
    }
    // What it told up to a failure too; taking it cannot fail.
    note.warnings = warnings.take();
    note.unhandled = unhandled.take();
    return note;
}

fs::path Scrollwick::indexPathFor(const std::optional<obsidian::Note>& earlierIndex) const {
    return earlierIndex ? earlierIndex->path() : _options.conversationDirectory() / INDEX_FILE_NAME;
}

void Scrollwick::keepBranchOf(std::size_t index) {
    if (_branches[index]) return;
    if (_readAgain) throw std::logic_error("a branch was left out after the export was read again");
    // Its turn found what loading did not foresee: the branches come from the export again,
    // every one still missing, so that no later turn needs to read it once more.
    ExportArchive archive(_options.zipPath());
    auto entry = archive.openEntry(CONVERSATIONS_ENTRY);
    std::vector<LoadedConversation> again = ExportLoader::read(*entry, ExportLoader::keepBranch);
    if (again.size() != _branches.size()) throw std::logic_error("the export changed during the run");
    for (std::size_t i = 0; i < again.size(); ++i)
        if (!_branches[i]) _branches[i] = std::move(again[i].branch);
    _readAgain = true;
}

}  // namespace scrollwick::lib
