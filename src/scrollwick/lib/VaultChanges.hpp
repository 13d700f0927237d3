#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace scrollwick::lib {

// What tells whether a note made ahead of its turn can change what a later conversation
// finds in the output folder, and the folders that the run creates.
//
// A new note takes a name that a later conversation with the same title and day would
// otherwise take or read, and a note rewritten in place changes what a later copy of its
// conversation reads there when there is no scan. claimKey() gives notes that may collide
// the same key: the folder and the name without its number, both in lower case, for file
// systems that ignore letter case. A symbolic link can make two names one file; the run
// waits for every note before it whenever one is in the way (isLinked()).
class VaultChanges {
public:
    explicit VaultChanges(std::filesystem::path newNotesFolder) : _newNotes(std::move(newNotesFolder)) {}

    static std::string claimKey(const std::filesystem::path& notePath);

    // Whether the path is a symbolic link, or a folder between it and the folder for new
    // notes is one.
    bool isLinked(const std::filesystem::path& path);

    // Whether something exists at the path, as the note namer asks it (a path that cannot be
    // told counts as free); `linked` is set when a link is in the way. In a folder that the
    // run created only its own notes can be, so the file system is asked only about a name
    // that one of them may share.
    bool exists(const std::filesystem::path& path, bool& linked);
    // Tells that a new note was put in place.
    void noteWritten(const std::filesystem::path& path);

    // Creates the folder with its missing parents, once per run. Returns the folders it
    // created (the deepest last), or the failure.
    std::vector<std::filesystem::path> createFolder(const std::filesystem::path& folder,
                                                    std::error_code& error);
    // Removes folders created for notes that never came to be, deepest first, as long as
    // they are empty.
    void removeFolders(const std::vector<std::filesystem::path>& created);

private:
    bool isLinkedFolder(const std::filesystem::path& folder);

    std::filesystem::path _newNotes;
    std::unordered_map<std::string, bool> _linkedFolders;
    std::unordered_map<std::string, bool> _madeFolders;
    // The folders the run created, with the names of the notes written there, in lower case.
    std::unordered_map<std::string, std::unordered_set<std::string>> _ownFolders;
};

}  // namespace scrollwick::lib
