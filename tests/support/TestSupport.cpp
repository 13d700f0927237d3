/*
 * Helpers that give tests a scratch folder, a cap on file size, and whole-file and whole-tree
 * access. The two classes change the system in their constructors and undo it in their
 * destructors, so their effect lasts for the enclosing scope. The read and write functions throw
 * on failure, whereas the destructors ignore errors.
 */
#include "support/TestSupport.hpp"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

TempDir::TempDir() {
    // mkdtemp overwrites the six X in place, so it needs a string that it can modify.
    std::string pattern = (std::filesystem::temp_directory_path() / "sw-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    _path = pattern;
}

TempDir::~TempDir() {
    // Errors go into this code, since an exception must not leave a destructor.
    std::error_code ec;
    // Tests may leave read-only folders behind; make them writable before removal.
    for (auto it = std::filesystem::recursive_directory_iterator(_path, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(_path, ec);
}

// The signal is ignored before the limit is set, so no write can meet the limit while the old
// handler is in force.
FileSizeLimit::FileSizeLimit(rlim_t bytes) : _oldHandler(std::signal(SIGXFSZ, SIG_IGN)) {
    getrlimit(RLIMIT_FSIZE, &_old);
    rlimit limited = _old;
    // Only the soft limit changes. The hard limit stays, which lets the destructor raise the soft
    // one again without privileges.
    limited.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limited);
}

FileSizeLimit::~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &_old);
    std::signal(SIGXFSZ, _oldHandler);
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFile(const std::filesystem::path& path, const std::string& content) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::map<std::string, std::string> snapshot(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> tree;
    // symlink_status does not follow a link, and a missing root gives an empty map instead of an
    // exception.
    if (!fs::exists(fs::symlink_status(root))) return tree;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path relative = it->path().lexically_relative(root);
        // Links are tested first because is_directory follows them and would report a link to a
        // folder as "dir".
        if (it->is_symlink()) tree[relative] = "link:" + fs::read_symlink(it->path()).string();
        else if (it->is_directory()) tree[relative] = "dir";
        else tree[relative] = readFile(it->path());
    }
    return tree;
}

}  // namespace testsupport
