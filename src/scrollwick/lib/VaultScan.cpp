#include "scrollwick/lib/VaultScan.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include "scrollwick/helpers/DateTimeParseError.hpp"
#include "scrollwick/lib/DirectoryWalk.hpp"
#include "scrollwick/lib/FrontMatterKeys.hpp"
#include "util/Exceptions.hpp"

namespace scrollwick::lib {

namespace fs = std::filesystem;

namespace {

bool endsWithMd(std::string_view name) {
    if (name.size() < 3) return false;
    std::string_view tail = name.substr(name.size() - 3);
    return tail[0] == '.' && (tail[1] == 'm' || tail[1] == 'M') && (tail[2] == 'd' || tail[2] == 'D');
}

// Unwinds the walk when the scan is no longer wanted.
struct Stopped {};

}  // namespace

bool VaultScan::isReadableFile(const fs::path& path) {
    // A file that cannot be looked at is left to the reader, which reports it.
    if (::access(path.c_str(), R_OK) != 0) return false;
    struct stat st {};
    return ::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode);
}

std::optional<openai::chatgpt::types::Instant> VaultScan::storedUpdateTime(const obsidian::Note& note) {
    try {
        return note.yamlInstant(keys::UPDATE_TIME);
    } catch (const helpers::DateTimeParseError&) {
        return std::nullopt;
    } catch (const util::RangeError&) {
        return std::nullopt;
    }
}

std::shared_ptr<const obsidian::Note> VaultScan::readNote(const fs::path& path) {
    return std::make_shared<const obsidian::Note>(path);
}

void VaultScan::run(const fs::path& root, const std::atomic<bool>& stop, std::size_t readers,
                    const NoteReader& reader) {
    struct stat st {};
    if (::stat(root.c_str(), &st) != 0) return;
    // The walk first, then the notes, read on several threads and taken in the walk's order:
    // a scan reads every byte of every note, the walk only names them.
    std::vector<fs::path> paths;
    std::exception_ptr failedWalk;
    try {
        DirectoryWalk::walk(root, [&](const fs::path& path) {
            if (stop) throw Stopped();
            if (endsWithMd(path.filename().native())) paths.push_back(path);
        });
    } catch (const Stopped&) {
        return;
    } catch (...) {
        failedWalk = std::current_exception();
    }

    struct Read {
        Found found;
        bool kept = false;
        std::exception_ptr failure;
        // An I/O error: the note cannot be read. Any other failure ends the scan.
        bool unreadable = false;
    };
    std::vector<Read> reads(paths.size());
    std::atomic<std::size_t> next{0};
    // Past a failure nothing more is needed.
    std::atomic<std::size_t> firstFailure{paths.size()};
    auto read = [&] {
        for (std::size_t i; (i = next++) < paths.size() && i < firstFailure && !stop;) {
            Read& read = reads[i];
            try {
                if (!isReadableFile(paths[i])) continue;
                read.found.note = reader(paths[i]);
                const obsidian::Note& note = *read.found.note;
                read.found.id = note.yamlString(keys::CONVERSATION_ID);
                read.kept = read.found.id || note.yamlBoolean(keys::CONVERSATION_INDEX).value_or(false);
                if (read.found.id) {
                    read.found.updated = storedUpdateTime(note);
                    // Told here, on the readers; where it fails, the index tells again in its turn.
                    try {
                        read.found.title = EarlierNotes::listedTitle(note);
                    } catch (...) {
                    }
                }
                continue;
            } catch (const util::IoError&) {
                read.failure = std::current_exception();
                read.unreadable = true;
            } catch (...) {
                read.failure = std::current_exception();
            }
            for (std::size_t seen = firstFailure; i < seen && !firstFailure.compare_exchange_weak(seen, i);) {
            }
        }
    };
    {
        // Declared after what they read, so that they are joined before it goes.
        std::vector<std::jthread> helpers;
        for (std::size_t i = 1; i < readers && i < paths.size(); ++i) helpers.emplace_back(read);
        read();
    }
    if (stop) return;

    for (std::size_t i = 0; i < reads.size(); ++i) {
        if (reads[i].failure) {
            if (!reads[i].unreadable) std::rethrow_exception(reads[i].failure);
            unreadableNote = reads[i].failure;
            return;
        }
        if (!reads[i].kept) continue;
        reads[i].found.path = paths[i];
        found.push_back(std::move(reads[i].found));
    }
    walkFailure = failedWalk;
    if (walkFailure) return;
    for (const Found& f : found) earlier.add(f.note, f.id, f.updated, f.title);
}

ScanAhead::ScanAhead(fs::path root, std::size_t readers, VaultScan::NoteReader reader)
    : _thread([this, root = std::move(root), readers, reader = std::move(reader)] {
          try {
              _scan.run(root, _stop, readers, reader);
              if (!_stop && !_scan.unreadableNote && !_scan.walkFailure)
                  _ready.store(true, std::memory_order_release);
          } catch (...) {
              _failure = std::current_exception();
          }
      }) {}

// The thread uses the members, so it must have ended before they are destroyed.
ScanAhead::~ScanAhead() {
    _stop = true;
    if (_thread.joinable()) _thread.join();
}

VaultScan& ScanAhead::result() {
    if (_thread.joinable()) _thread.join();
    if (_failure) std::rethrow_exception(_failure);
    return _scan;
}

}  // namespace scrollwick::lib
