#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "obsidian/Note.hpp"
#include "openai/chatgpt/types/Conversation.hpp"
#include "scrollwick/helpers/DateTimeHelper.hpp"
#include "scrollwick/lib/EarlierNotes.hpp"
#include "scrollwick/lib/ExportLoader.hpp"
#include "scrollwick/lib/NoteWriter.hpp"
#include "scrollwick/lib/NotesAhead.hpp"
#include "scrollwick/lib/ScrollwickTypes.hpp"
#include "scrollwick/lib/State.hpp"
#include "scrollwick/lib/ThreadBudget.hpp"
#include "scrollwick/lib/TurnDecision.hpp"
#include "scrollwick/lib/VaultChanges.hpp"
#include "scrollwick/lib/VaultScan.hpp"
#include "scrollwick/rendering/Renderers.hpp"
#include "util/ByteSource.hpp"
#include "util/ThreadPool.hpp"

namespace scrollwick::lib {

class CmdKeep;

// One export run: loads the export, scans the output directory for earlier notes, writes a
// note per selected conversation and the index note, and tells its views about every step.
// Built with the options, given its views, then exported once.
class Scrollwick : public ScrollwickTypes, public State {
public:
    using Conversation = openai::chatgpt::types::Conversation;
    using Message = openai::chatgpt::types::Message;
    using Instant = openai::chatgpt::types::Instant;
    using PreciseInstant = helpers::PreciseInstant;

    // The options must outlive the run.
    explicit Scrollwick(const CmdKeep& options);
    virtual ~Scrollwick() = default;
    Scrollwick(const Scrollwick&) = delete;
    Scrollwick& operator=(const Scrollwick&) = delete;

    // The view must outlive the run; a view added twice hears every event twice.
    void addView(View& view);

    // Runs the whole export under the run's lock. Read and write failures of the export and
    // of the output directory end the program through the fatal error reporter; every other
    // failure leaves this call.
    void export_();

    // Delivers the event to every view in the order they were added. A failure to write a
    // note or the index is recorded in exportErrors() first.
    void fire(Event event);

    // State
    const CmdKeep& options() const override { return _options; }
    const std::optional<std::vector<Conversation>>& conversations() const override { return _conversations; }
    const NotesById& previouslyExportedConversations() const override { return _earlier.byId(); }
    const std::optional<obsidian::Note>& previouslyExportedIndex() const override { return _earlier.index(); }
    const std::optional<std::filesystem::path>& indexPath() const override { return _indexPath; }
    const Conversation* currentConversation() const override { return _curConv; }
    const std::optional<std::filesystem::path>& currentPath() const override { return _curPath; }
    const std::optional<Error>& currentError() const override { return _curError; }
    const std::optional<FoundNote>& foundNote() const override { return _foundNote; }
    const ConversationList& skippedByBeforeFilter() const override { return _skippedByBeforeFilter; }
    const ConversationList& skippedByAfterFilter() const override { return _skippedByAfterFilter; }
    const ConversationList& skippedBecauseNotUpdated() const override { return _skippedBecauseNotUpdated; }
    const ConversationList& skippedBecauseArchived() const override { return _skippedBecauseArchived; }
    const ConversationList& exportErrors() const override { return _exportErrors; }
    const ConversationList& exported() const override { return _exported; }

    // The file name of a new index note.
    static constexpr std::string_view INDEX_FILE_NAME = "My ChatGPT Conversations.md";

    // The note's default place below the directory for new notes:
    // "yyyy/MM/yyyy-MM-dd/<scrubbed title>.md" by the local creation date (the update date
    // when there is no creation time, the folder "undated" when there is neither).
    static std::filesystem::path pathFor(const Conversation& conversation);
    // "[text](target)" with brackets in the text turned into parentheses and blanks and
    // backslashes in the target into "%20" and "/".
    static std::string markdownLink(std::string_view text, std::string_view target);
    static std::string markdownLink(std::string_view text, const std::string& target) {
        return markdownLink(text, std::string_view(target));
    }
    static std::string markdownLink(std::string_view text, const std::filesystem::path& target);
    static std::string debracket(std::string_view text);
    static std::string cleanUrl(std::string_view text);
    // The title under which an earlier note is listed in the index.
    static std::string titleOf(const obsidian::Note& note);
    // The path from a folder to a file, both absolute and normalized, with ".." segments up
    // to the deepest folder they share.
    static std::filesystem::path relativePath(const std::filesystem::path& fromFolder,
                                              const std::filesystem::path& to);

protected:
    // The steps of a run, in their order.
    // Starts the scan ahead once the archive is open, unless there is no scan to make.
    void processZipFile(std::optional<ScanAhead>& scanAhead);
    void loadConversations(util::ByteSource& entry);
    void keep(std::vector<LoadedConversation>&& loaded);
    // With the scan made ahead, or none to make it now.
    void scanVault(ScanAhead* ahead);
    void processConversations();
    void writeIndex();
    void reportUnhandledTypes();

    // Decides the conversation's outcome in its turn, after whatever notes made ahead could
    // change it.
    NotesAhead::Entry plan(std::size_t index, const Selection& selection, NotesAhead& ahead,
                           VaultChanges& changes);
    // The earlier note that a run without a scan finds: the note at the default path, if it
    // is the conversation's.
    std::optional<obsidian::Note> noteAtDefaultPath(const std::filesystem::path& path,
                                                    const Conversation& conversation) const;
    // Makes the conversation's note up to its temporary file, or writes the note made while
    // loading; may run on a worker.
    MadeNote makeNote(std::size_t index, const std::filesystem::path& notePath, bool fresh,
                      std::optional<NoteAhead> ahead) const;
    // What the run keeps of a bound conversation, on the worker that bound it.
    LoadedConversation keepAhead(Conversation&& bound, const EarlierNotes* scanned,
                                 const std::optional<Selection>& selection) const;
    NoteAhead makeNoteAhead(const Conversation& conversation, const std::filesystem::path& folder,
                            const std::filesystem::path& indexPath) const;
    std::filesystem::path indexPathFor(const std::optional<obsidian::Note>& earlierIndex) const;
    // Makes sure the conversation's branch is kept, reading it again from the export if
    // loading left it out. The export is read again at most once: that reading keeps every
    // branch still missing.
    void keepBranchOf(std::size_t index);
    // The first conversation's turn: its events and effects.
    void takeTurn(NotesAhead& ahead, VaultChanges& changes);

    // A writer for the note or the index at the path; in a dry run it writes nowhere.
    // Throws util::IoError when the file cannot be opened for writing.
    NoteWriter dryRunAwareWriter(const std::filesystem::path& path) const;
    // The whole note of the conversation, for the note at _curPath.
    void convertToMarkdown(const Conversation& conversation, std::string& out) const;
    // The same from the messages of its shown branch, for a note in the folder.
    void convertToMarkdown(const Conversation& conversation, const std::vector<Message>& messages,
                           const std::filesystem::path& noteFolder, const std::filesystem::path& indexPath,
                           std::string& out) const;

    // Ends the program with the error report; tests replace it to watch the fatal roads.
    [[noreturn]] virtual void fatal(std::exception_ptr error, std::string_view activity);
    // The current instant, for the conversion time and the index's generation time.
    virtual PreciseInstant now() const;
    // The threads the run starts; tests pin them, whatever the machine.
    virtual ThreadBudget threadBudget() const;
    // Loads the export in segments and reads of these sizes, so that a small export is cut
    // into many of each.
    void loadInPieces(std::size_t segmentBytes, std::size_t readBytes);

private:
    void reportWriteFailure(std::exception_ptr error, const Conversation* conversation, std::string message,
                            const std::filesystem::path& mdPath);
    // The index's lines, newest first.
    std::vector<IndexEntry> indexEntries() const;

    std::vector<View*> _views;
    rendering::Renderers _renderers;
    const CmdKeep& _options;
    std::optional<std::vector<Conversation>> _conversations;
    // For each conversation, at the same position: its packed shown branch (empty when not
    // needed), its note's default path and the note made while loading, when known.
    std::vector<std::optional<inflating::PackedText>> _branches;
    std::vector<std::optional<std::filesystem::path>> _defaultPaths;
    std::vector<std::optional<NoteAhead>> _notesAhead;
    EarlierNotes _earlier;
    // Whether the export was read again for branches that loading left out.
    bool _readAgain = false;
    std::optional<std::filesystem::path> _indexPath;
    const Conversation* _curConv = nullptr;
    std::optional<std::filesystem::path> _curPath;
    std::optional<Error> _curError;
    std::optional<FoundNote> _foundNote;
    ConversationList _skippedByBeforeFilter;
    ConversationList _skippedByAfterFilter;
    ConversationList _skippedBecauseNotUpdated;
    ConversationList _skippedBecauseArchived;
    ConversationList _exportErrors;
    ConversationList _exported;
    // The note path of each entry of _exported, at the same position.
    std::vector<std::filesystem::path> _exportedPaths;
    std::mutex _lock;
    ThreadBudget _budget;
    std::size_t _segmentBytes = inflating::InflatePipeline::SEGMENT_BYTES;
    std::size_t _readBytes = inflating::InflatePipeline::READ_BYTES;
    // Workers for the steps that run ahead; none on a single core.
    std::unique_ptr<util::ThreadPool> _pool;
};

}  // namespace scrollwick::lib
