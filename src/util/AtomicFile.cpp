#include "util/AtomicFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <unordered_map>

#include <fmt/format.h>

#include "util/Exceptions.hpp"

namespace util {

namespace {

namespace fs = std::filesystem;

constexpr int MAX_LINKS = 40;
constexpr int MAX_NAME_ATTEMPTS = 100;

[[noreturn]] void fail(const fs::path& path, int error) {
    throw IoError(
        fmt::format("I can't write \"{}\": {}", path.string(), std::generic_category().message(error)));
}

// Follows symbolic links from the target to the file that they lead to, which may not
// exist yet; what is found there, when something is, comes with it.
fs::path resolveLinks(const fs::path& target, std::optional<struct stat>& found) {
    fs::path path = target;
    for (int hops = 0; hops <= MAX_LINKS; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) return path;
        if (!S_ISLNK(st.st_mode)) {
            found = st;
            return path;
        }
        std::string link(PATH_MAX, '\0');
        ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n < 0) fail(target, errno);
        link.resize(static_cast<std::size_t>(n));
        fs::path next(link);
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    fail(target, ELOOP);
}

// The longest file name that the folder's file system takes; asked once per folder, as
// notes go to few folders and many notes to each.
long maxNameLength(const fs::path& folder) {
    static std::mutex mutex;
    static std::unordered_map<std::string, long> known;
    std::lock_guard<std::mutex> lock(mutex);
    auto it = known.find(folder.native());
    if (it != known.end()) return it->second;
    const long max = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    // A failure is not kept: the folder may only be missing for now.
    if (max > 0) known.emplace(folder.native(), max);
    return max;
}

std::string randomName() {
    // Notes are written from several threads at once.
    thread_local std::mt19937_64 random{std::random_device{}()};
    static constexpr char CHARS[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = ".scrollwick-";
    for (int i = 0; i < 10; ++i) name += CHARS[random() % (sizeof CHARS - 1)];
    return name + ".tmp";
}

}  // namespace

AtomicFile::AtomicFile(const fs::path& target) : _target(target) {
    std::optional<struct stat> found;
    _file = resolveLinks(target, found);
    fs::path folder = _file.parent_path();
    if (folder.empty()) folder = ".";

    struct stat existing {};
    if (found) existing = *found;
    const bool exists = found.has_value();
    _replacesNothing = !exists && _file == target;
    if (exists) {
        if (S_ISDIR(existing.st_mode)) fail(_target, EISDIR);
        // Devices, pipes and sockets are never replaced by a file.
        if (!S_ISREG(existing.st_mode)) fail(_target, EINVAL);
        if (::access(_file.c_str(), W_OK) != 0) fail(_target, errno);
    } else {
        // The file name must fit where the file goes, not only the temporary name. Every
        // file system takes the names that POSIX promises.
        const std::size_t length = _file.filename().native().size();
        if (length > _POSIX_NAME_MAX) {
            long maxName = maxNameLength(folder);
            if (maxName > 0 && length > static_cast<std::size_t>(maxName)) fail(_target, ENAMETOOLONG);
        }
    }

    for (int attempt = 0; attempt < MAX_NAME_ATTEMPTS; ++attempt) {
        fs::path candidate = folder / randomName();
        FileDescriptor fd(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (fd.isOpen()) {
            _fd = std::move(fd);
            _tmpPath = std::move(candidate);
            break;
        }
        if (errno != EEXIST) fail(_target, errno);
    }
    if (!_fd.isOpen()) fail(_target, EEXIST);

    if (exists) {
        // The replacement keeps the old file's permissions and, where allowed, its owner.
        if (::fchmod(_fd.get(), existing.st_mode & 07777) != 0) {
            int error = errno;
            discard();
            fail(_target, error);
        }
        [[maybe_unused]] int ignored = ::fchown(_fd.get(), existing.st_uid, existing.st_gid);
    }
}

AtomicFile::~AtomicFile() { discard(); }

void AtomicFile::write(std::string_view data) {
    if (!_fd.isOpen()) fail(_target, EBADF);
    while (!data.empty()) {
        ssize_t n = ::write(_fd.get(), data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(_target, errno);
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
}

void AtomicFile::close() {
    if (!_fd.isOpen()) fail(_target, EBADF);
    if (int error = _fd.close(); error != 0) fail(_target, error);
    _closed = true;
}

void AtomicFile::commit() {
    if (!_closed) close();
    if (::rename(_tmpPath.c_str(), _file.c_str()) != 0) fail(_target, errno);
    _committed = true;
}

void AtomicFile::discard() noexcept {
    _fd.close();
    if (!_committed && !_tmpPath.empty()) {
        ::unlink(_tmpPath.c_str());
        _tmpPath.clear();
    }
}

}  // namespace util
