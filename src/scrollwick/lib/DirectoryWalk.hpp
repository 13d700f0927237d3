#pragma once

#include <filesystem>
#include <functional>

namespace scrollwick::lib {

// A depth-first walk of a directory tree in the file system's listing order, without a
// depth limit and without following symbolic links: a link is visited as a path of its
// own and never entered, also when the root itself is one.
class DirectoryWalk {
public:
    DirectoryWalk() = delete;

    // Visits the root first, then each entry, a folder's entries right after the folder.
    // Throws util::IoError when the root cannot be listed and WalkError when a folder below
    // it cannot be listed or an entry's kind cannot be read. A failure of visit passes
    // through and ends the walk.
    static void walk(const std::filesystem::path& root,
                     const std::function<void(const std::filesystem::path&)>& visit);
};

}  // namespace scrollwick::lib
