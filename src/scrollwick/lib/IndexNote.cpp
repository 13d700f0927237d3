// The index note: a line for every note written in the run and every earlier note found by
// the scan, grouped by the month and the day of their last update, newest first.
#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>

#include "obsidian/Note.hpp"
#include "scrollwick/lib/CmdKeep.hpp"
#include "scrollwick/lib/Messages.hpp"
#include "scrollwick/lib/Scrollwick.hpp"
#include "util/Exceptions.hpp"

namespace scrollwick::lib {

namespace fs = std::filesystem;
using helpers::DateTimeHelper;

namespace {
// Stands in for both labels of an entry without an update time, so such entries share a "##
// Undated" heading with one "- **Undated**" line below it.
constexpr std::string_view UNDATED = "Undated";
}

std::string Scrollwick::titleOf(const obsidian::Note& note) { return EarlierNotes::listedTitle(note); }

std::vector<Scrollwick::IndexEntry> Scrollwick::indexEntries() const {
    // The views point into the id strings of the exported conversations, which must stay in place
    // while this set is in use.
    std::unordered_set<std::string_view> rewrittenIds;
    for (const Conversation* c : _exported)
        if (c->conversation_id) rewrittenIds.insert(*c->conversation_id);
    std::vector<IndexEntry> entries;
    entries.reserve(_exported.size() + _earlier.byId().size());
    // _exportedPaths runs parallel to _exported: the same index gives a conversation and the path
    // of its note.
    for (std::size_t i = 0; i < _exported.size(); ++i) {
        const Conversation& c = *_exported[i];
        entries.push_back(IndexEntry{c.updated(), _exportedPaths[i], c.displayTitle()});
    }
    // An earlier note whose conversation was exported in this run is left out, so the index links
    // the new note only. An exported conversation without an id displaces none here.
    for (const auto& [id, note] : _earlier.byId())
        if (rewrittenIds.count(id) == 0)
            entries.push_back(
                IndexEntry{_earlier.updateTimeOf(*note), note->path(), _earlier.titleOf(*note)});
    // Their order; of entries that compare equal the first stays, as in a set.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const IndexEntry& a, const IndexEntry& b) { return a.compareTo(b) < 0; });
    // Removes only neighbours, so it needs the sort before it. The run's own entries were added
    // first and therefore win over earlier notes that compare equal; reversing before this step
    // would let the earlier ones win.
    entries.erase(std::unique(entries.begin(), entries.end(),
                              [](const IndexEntry& a, const IndexEntry& b) { return a.compareTo(b) == 0; }),
                  entries.end());
    std::reverse(entries.begin(), entries.end());
    return entries;
}

void Scrollwick::writeIndex() {
    const std::vector<IndexEntry> entries = indexEntries();
    // _indexPath must be set before this call.
    const fs::path indexPath = *_indexPath;
    const fs::path indexFolder = indexPath.parent_path();
    const fs::path& newNotes = _options.conversationDirectory();

    const std::string failure =
        fmt::format("I can't write to the the index \"{}\"", fs::absolute(indexPath).string());
    // Optional so that a failure to open is caught on its own while the writer lives on past the
    // try block.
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
    std::string lastMonth;
    std::string lastDay;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const IndexEntry& entry = entries[i];
        // Entries dated 3 May, 3 May, 2 May and 30 April of one year give two month headings,
        // three day lines and four links.
        std::string day =
            entry.updated ? DateTimeHelper::toVerboseLocalDate(*entry.updated) : std::string(UNDATED);
        // The same day is the same month.
        if (i == 0 || day != lastDay) {
            std::string month = entry.updated ? DateTimeHelper::toVerboseLocalMonthAndYear(*entry.updated)
                                              : std::string(UNDATED);
            if (i == 0 || month != lastMonth) out.append("## ").append(month).append("\n");
            out.append("- **").append(day).append("**\n");
            lastMonth = std::move(month);
            lastDay = std::move(day);
        }
        // Links are relative to the index's folder. An entry path that is absolute replaces
        // newNotes in the join.
        out.append("  - ")
            .append(markdownLink(entry.title, relativePath(indexFolder, newNotes / entry.relativeVaultPath)))
            .append("\n");
    }
    out.append("\n---\n").append(Messages::indexFooter()).append("\n");

    // Closing can still fail, and is reported like a failure to open; the event below then does
    // not fire.
    try {
        writer->close();
    } catch (const util::IoError&) {
        reportWriteFailure(std::current_exception(), nullptr, failure, indexPath);
        return;
    }
    fire(Event::WROTE_INDEX);
}

}  // namespace scrollwick::lib
