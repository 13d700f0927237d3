/*
 * Walks a tree depth first and hands each path to a callback, a folder before its contents, in
 * whatever order readdir returns the entries. An explicit stack of open directory streams replaces
 * recursion, so one descriptor stays open per level of the current branch. Symbolic links are
 * reported but not entered. Failing to examine or open the root throws util::IoError before the
 * first visit; later listing errors throw WalkError, after some paths have already been visited.
 */
#include "scrollwick/lib/DirectoryWalk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "scrollwick/lib/WalkError.hpp"
#include "util/Exceptions.hpp"
#include "util/FileDescriptor.hpp"

namespace scrollwick::lib {

namespace {

namespace fs = std::filesystem;

struct CloseDir {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, CloseDir>;

struct Folder {
    DirHandle dir;
    fs::path path;
};

std::string reason(int error) { return std::generic_category().message(error); }

// Opens relative to the parent's descriptor, so the parent's path is not resolved again.
// O_NOFOLLOW makes the open fail if the name has become a symbolic link since it was listed.
DirHandle openBelow(DIR* parent, const char* name, const fs::path& path) {
    util::FileDescriptor fd(::openat(::dirfd(parent), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.isOpen())
        throw WalkError(fmt::format("I can't list the folder \"{}\": {}", path.string(), reason(errno)));
    DIR* dir = ::fdopendir(fd.get());
    if (dir == nullptr) {
        int error = errno;
        throw WalkError(fmt::format("I can't list the folder \"{}\": {}", path.string(), reason(error)));
    }
    // The folder's stream closes the descriptor from now on.
    fd.release();
    return DirHandle(dir);
}

}  // namespace

void DirectoryWalk::walk(const fs::path& root, const std::function<void(const fs::path&)>& visit) {
    struct stat st {};
    // lstat does not follow a link, so a root that is a link to a folder is visited as a single
    // path.
    if (::lstat(root.c_str(), &st) != 0)
        throw util::IoError(fmt::format("I can't list the folder \"{}\": {}", root.string(), reason(errno)));
    if (!S_ISDIR(st.st_mode)) {
        visit(root);
        return;
    }
    DirHandle top(::opendir(root.c_str()));
    if (!top)
        throw util::IoError(fmt::format("I can't list the folder \"{}\": {}", root.string(), reason(errno)));
    visit(root);

    std::vector<Folder> stack;
    stack.push_back({std::move(top), root});
    while (!stack.empty()) {
        Folder& folder = stack.back();
        // readdir returns null both at the end and on failure; only errno, cleared beforehand,
        // tells them apart.
        errno = 0;
        const dirent* entry = ::readdir(folder.dir.get());
        if (entry == nullptr) {
            if (errno != 0)
                throw WalkError(
                    fmt::format("I can't list the folder \"{}\": {}", folder.path.string(), reason(errno)));
            stack.pop_back();
            continue;
        }
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        fs::path path = folder.path / name;
        bool isFolder = entry->d_type == DT_DIR;
        // Some filesystems do not report the entry type, so it has to be looked up.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat entryStat {};
            if (::fstatat(::dirfd(folder.dir.get()), name, &entryStat, AT_SYMLINK_NOFOLLOW) != 0)
                throw WalkError(
                    fmt::format("I can't read the attributes of \"{}\": {}", path.string(), reason(errno)));
            isFolder = S_ISDIR(entryStat.st_mode);
        }
        visit(path);
        if (isFolder) {
            DirHandle below = openBelow(folder.dir.get(), name, path);
            // May reallocate the stack and leave the folder reference dangling; the next round
            // fetches it anew.
            stack.push_back({std::move(below), std::move(path)});
        }
    }
}

}  // namespace scrollwick::lib
