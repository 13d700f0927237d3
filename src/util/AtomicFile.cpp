#include "util/AtomicFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <random>
#include <string>
#include <system_error>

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
// exist yet.
fs::path resolveLinks(const fs::path& target) {
    fs::path path = target;
    for (int hops = 0; hops <= MAX_LINKS; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::string link(PATH_MAX, '\0');
        ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n < 0) fail(target, errno);
        link.resize(static_cast<std::size_t>(n));
        fs::path next(link);
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    fail(target, ELOOP);
}

std::string randomName() {
    static std::mt19937_64 random{std::random_device{}()};
    static constexpr char CHARS[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string name = ".scrollwick-";
    for (int i = 0; i < 10; ++i) name += CHARS[random() % (sizeof CHARS - 1)];
    return name + ".tmp";
}

}  // namespace

AtomicFile::AtomicFile(const fs::path& target) : _target(target), _file(resolveLinks(target)) {
    fs::path folder = _file.parent_path();
    if (folder.empty()) folder = ".";

    struct stat existing {};
    const bool exists = ::stat(_file.c_str(), &existing) == 0;
    if (exists) {
        if (S_ISDIR(existing.st_mode)) fail(_target, EISDIR);
        // Devices, pipes and sockets are never replaced by a file.
        if (!S_ISREG(existing.st_mode)) fail(_target, EINVAL);
        if (::access(_file.c_str(), W_OK) != 0) fail(_target, errno);
    } else {
        // The file name must fit where the file goes, not only the temporary name.
        long maxName = ::pathconf(folder.c_str(), _PC_NAME_MAX);
        if (maxName > 0 && _file.filename().native().size() > static_cast<std::size_t>(maxName))
            fail(_target, ENAMETOOLONG);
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

void AtomicFile::commit() {
    if (!_fd.isOpen()) fail(_target, EBADF);
    if (int error = _fd.close(); error != 0) fail(_target, error);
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
