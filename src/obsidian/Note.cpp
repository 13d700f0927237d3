/*
 * Loads a note's front matter from disk and answers typed questions about it. The constructor
 * reads the whole file, checks it as UTF-8 and parses it; only the path and the map are kept, not
 * the text. Values stay strings and are converted at each call, so a malformed time shows up when
 * it is asked for and not while loading.
 */
#include "obsidian/Note.hpp"

#include "obsidian/Utf8Validation.hpp"
#include "scrollwick/helpers/DateTimeHelper.hpp"
#include "util/Exceptions.hpp"
#include "util/FileDescriptor.hpp"
#include "util/Text.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace obsidian {

namespace {

std::filesystem::path normalizedAbsolute(const std::filesystem::path& path) {
    // Works on the path's text alone: "a/../b" becomes "b" without a look at the disk, and
    // symbolic links are not resolved.
    return (path.is_absolute() ? path : std::filesystem::current_path() / path).lexically_normal();
}

// The error number comes in by value, so calls made while building the message can't change it.
[[noreturn]] void cannotRead(const std::filesystem::path& shown, int error) {
    throw util::IoError(
        fmt::format("I can't read the note \"{}\": {}", shown.string(), std::strerror(error)));
}

std::string readWholeFile(const std::filesystem::path& path, const std::filesystem::path& shown) {
    util::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.isOpen()) cannotRead(shown, errno);
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) cannotRead(shown, errno);
    // Opening a directory for reading succeeds on POSIX systems, so it is refused here by name.
    if (S_ISDIR(status.st_mode)) cannotRead(shown, EISDIR);

    std::string text;
    // One read more than the size finds the end, and also a file that grew meanwhile.
    std::size_t capacity = status.st_size > 0 ? static_cast<std::size_t>(status.st_size) + 1 : 4096;
    std::size_t length = 0;
    while (true) {
        // For a file of 10 bytes the capacity is 11: the first read usually gets 10, the second
        // gets 0 and ends the loop without growing the buffer. A reported size of 0 starts at 4096
        // instead.
        if (length == capacity) capacity *= 2;
        text.resize(capacity);
        ssize_t got = ::read(file.get(), text.data() + length, capacity - length);
        if (got < 0) {
            // A signal came before any byte was read; the same read is tried again.
            if (errno == EINTR) continue;
            cannotRead(shown, errno);
        }
        if (got == 0) break;
        length += static_cast<std::size_t>(got);
    }
    // Cuts off the unused tail that resize filled with zero bytes.
    text.resize(length);
    return text;
}

constexpr std::string_view TIMESTAMP_TAG = "!!timestamp ";

}  // namespace

Note::Note(const std::filesystem::path& path) : _path(normalizedAbsolute(path)) {
    std::string text = readWholeFile(path, _path);
    std::size_t invalid = firstInvalidUtf8(text);
    if (invalid != std::string::npos) {
        throw util::IoError(fmt::format(
            "I can't read the note \"{}\": it is not valid UTF-8 text (invalid byte at offset {})",
            _path.string(), invalid));
    }
    _yaml = FrontMatter::parse(text);
}

std::optional<std::string> Note::getFirst(std::string_view key) const {
    auto found = _yaml.find(key);
    // A key may be stored with an empty list, on which front() would be undefined.
    if (found == _yaml.end() || found->second.empty()) return std::nullopt;
    return found->second.front();
}

std::optional<bool> Note::yamlBoolean(std::string_view key) const {
    auto value = getFirst(key);
    if (!value) return std::nullopt;
    // Any value other than "true", such as "yes" or an empty one, gives false and not none.
    return util::text::equalsIgnoreCase(*value, "true");
}

std::optional<openai::chatgpt::types::Instant> Note::yamlInstant(std::string_view key) const {
    auto value = getFirst(key);
    if (!value) return std::nullopt;
    std::string_view text = *value;
    if (text.substr(0, TIMESTAMP_TAG.size()) == TIMESTAMP_TAG) text.remove_prefix(TIMESTAMP_TAG.size());
    return scrollwick::helpers::DateTimeHelper::parseIsoOffsetDateTime(text);
}

}  // namespace obsidian
