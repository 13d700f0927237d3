/*
 * Works out which notes could take the same name, whether a symbolic link is in the way, and which
 * folders the run made itself. createFolder() records a folder it made, noteWritten() adds names
 * to that record, and exists() answers from it before asking the file system, so each note written
 * there must be announced.
 */
#include "scrollwick/lib/VaultChanges.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include "util/Exceptions.hpp"
#include "util/Filename.hpp"

namespace scrollwick::lib {

namespace fs = std::filesystem;

namespace {

// lstat looks at the link itself, where stat would follow it. A path that cannot be examined
// counts as no link.
bool isLink(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::string lowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

std::string VaultChanges::claimKey(const fs::path& notePath) {
    std::string name = notePath.filename().string();
    try {
        util::Filename::MaybeNumberedFilename parsed(name);
        std::string base = parsed.base();
        while (!base.empty() && base.back() == ' ') base.pop_back();
        name = base + "." + parsed.ext();
    } catch (const util::Error&) {
        // A name that cannot be numbered is only ever itself.
    }
    return lowerAscii(notePath.parent_path().lexically_normal().string() + "/" + name);
}

bool VaultChanges::isLinked(const fs::path& path) {
    return isLink(path) || isLinkedFolder(path.parent_path());
}

bool VaultChanges::isLinkedFolder(const fs::path& folder) {
    auto known = _linkedFolders.find(folder.native());
    if (known != _linkedFolders.end()) return known->second;
    bool linked = false;
    // The folders below the one for new notes are the run's own; that one and those above
    // it are the same for every note.
    const fs::path relative = folder.lexically_relative(_newNotes);
    // Outside the folder for new notes only the folder itself is tested. Inside it each level is:
    // with new notes in /v/new, the folder /v/new/a/b tests /v/new/a, then /v/new/a/b. The folder
    // for new notes itself gives "." and counts as unlinked.
    if (relative.empty() || *relative.begin() == "..") {
        linked = isLink(folder);
    } else {
        fs::path at = _newNotes;
        for (const fs::path& part : relative) {
            if (part == ".") continue;
            at /= part;
            if (isLink(at)) {
                linked = true;
                break;
            }
        }
    }
    _linkedFolders.emplace(folder.native(), linked);
    return linked;
}

std::vector<fs::path> VaultChanges::createFolder(const fs::path& folder, std::error_code& error) {
    error.clear();
    std::vector<fs::path> created;
    if (_madeFolders.count(folder.native()) != 0) return created;
    // The folders missing now are the ones that creating it makes.
    for (fs::path at = folder; !at.empty() && at != at.root_path(); at = at.parent_path()) {
        struct stat st {};
        if (::stat(at.c_str(), &st) == 0) break;
        // Walking upwards and inserting at the front puts parents before children, the order that
        // removeFolders() reverses.
        created.insert(created.begin(), at);
    }
    fs::create_directories(folder, error);
    if (error) return {};
    _madeFolders.emplace(folder.native(), true);
    // Only a folder that was itself missing starts with an empty set of names; one that existed
    // may hold foreign files.
    if (!created.empty() && created.back() == folder) _ownFolders[folder.native()];
    return created;
}

bool VaultChanges::exists(const fs::path& path, bool& linked) {
    auto own = _ownFolders.find(path.parent_path().native());
    if (own != _ownFolders.end()) {
        if (own->second.count(lowerAscii(path.filename().string())) == 0) return false;
    } else if (!linked && isLinked(path)) {
        linked = true;
    }
    std::error_code ec;
    return fs::exists(path, ec);
}

void VaultChanges::noteWritten(const fs::path& path) {
    auto own = _ownFolders.find(path.parent_path().native());
    if (own != _ownFolders.end()) own->second.insert(lowerAscii(path.filename().string()));
}

void VaultChanges::removeFolders(const std::vector<fs::path>& created) {
    for (auto it = created.rbegin(); it != created.rend(); ++it) {
        // A folder that cannot be removed keeps its parents from being empty, so going on would be
        // pointless. Forgetting the removed ones lets createFolder() make them again.
        if (::rmdir(it->c_str()) != 0) return;
        _madeFolders.erase(it->native());
        _ownFolders.erase(it->native());
    }
}

}  // namespace scrollwick::lib
