#pragma once

#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "obsidian/Note.hpp"
#include "openai/chatgpt/types/Conversation.hpp"
#include "openai/chatgpt/types/Timestamped.hpp"

namespace scrollwick::lib {

class State;

// The event, listener and record types of a run. Scrollwick derives from this holder so
// that they read as Scrollwick::Event, Scrollwick::View, Scrollwick::Error,
// Scrollwick::FoundNote and Scrollwick::IndexEntry; State needs them before Scrollwick
// itself is complete.
struct ScrollwickTypes {
    // The steps of a run that views are told about. Views decide on the constant, never on
    // its number; the declaration order is not the order in which they come.
    enum class Event {
        EXPORT_STARTED,
        ZIP_LOADING_STARTED,
        ZIP_LOADING_FINISHED,
        PREV_EXPORT_SCAN_STARTED,
        PREV_EXPORT_CONV_FOUND,
        PREV_EXPORT_SCAN_FINISHED,
        PREV_EXPORT_INDEX_FOUND,
        WROTE_INDEX,
        CONV_LIST_PROCESSING_STARTED,
        SKIPPED_CONV_BEFORE,
        SKIPPED_CONV_AFTER,
        SKIPPED_CONV_NOUPDATE,
        SKIPPED_ARCHIVED,
        CONV_EXPORTED,
        CONV_EXPORT_ERROR,
        CONV_LIST_PROCESSING_FINISHED,
        EXPORT_FINISHED,
    };

    // A listener of a run's events. It is called synchronously, on the run's thread, and
    // only reads the state.
    class View {
    public:
        virtual ~View() = default;
        virtual void accept(Event event, const State& state) = 0;
    };

    // One failure to write a note or the index.
    struct Error {
        // The read or write failure that caused it.
        std::exception_ptr exception;
        // The conversation whose note failed; none (nullptr) for the index.
        const openai::chatgpt::types::Conversation* conv = nullptr;
        // The message for the user.
        std::string message;
        // The note (or index) that could not be written.
        std::filesystem::path mdPath;

        // The kind of the failure without namespace, such as "IoError".
        std::string exceptionKind() const;
        // The failure's own message.
        std::string exceptionMessage() const;

        bool operator==(const Error&) const = default;
    };

    // An earlier note with a conversation id, as the scan met it.
    struct FoundNote {
        std::shared_ptr<const obsidian::Note> note;
        // Where the walk found the file (absolute).
        std::filesystem::path mdPath;

        bool operator==(const FoundNote&) const = default;
    };

    // One line of the index note.
    struct IndexEntry {
        // The last update; decides the month and day under which the line stands.
        std::optional<openai::chatgpt::types::Instant> updated;
        // Where the note lies; a relative path is taken relative to the directory for
        // new notes.
        std::filesystem::path relativeVaultPath;
        // The link text.
        std::string title;

        // The natural order: undated first, then by update time, title (UTF-16 order),
        // file name and finally the whole path (bytes).
        int compareTo(const IndexEntry& other) const;

        bool operator==(const IndexEntry&) const = default;
    };
};

}  // namespace scrollwick::lib
