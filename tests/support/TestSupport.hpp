#pragma once

#include <sys/resource.h>

#include <filesystem>
#include <map>
#include <string>

namespace testsupport {

// A fresh folder below the system's temporary folder, removed with everything in it when
// the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return _path; }

private:
    std::filesystem::path _path;
};

// Files may not grow beyond a size while it is set, for root too: writes past it fail with
// EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit _old{};
    void (*_oldHandler)(int);
};

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& content);

// Every file, folder and link below the root, by relative path: "dir", "link:<target>" or
// the file's bytes.
std::map<std::string, std::string> snapshot(const std::filesystem::path& root);

}  // namespace testsupport
