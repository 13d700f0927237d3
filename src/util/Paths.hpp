#pragma once

#include <filesystem>

namespace util::paths {

// Path operations on the path's text, as notes and options rely on them. None of them
// touches the file system or resolves symbolic links.

// A relative path resolved against the current working directory; an absolute path comes
// back unchanged and the empty path gives the working directory. Throws util::IoError when
// the working directory cannot be determined.
std::filesystem::path absolute(const std::filesystem::path& path);

// Drops each "." segment and folds each segment that a ".." follows; a ".." right below the
// root is dropped, one that leads a relative path is kept. Repeated and trailing separators
// go too, so "a//b/" gives "a/b" and "." gives the empty path.
std::filesystem::path normalize(const std::filesystem::path& path);

// `other` itself when it is absolute, `base` when it is empty, else `base` followed by it.
std::filesystem::path resolve(const std::filesystem::path& base, const std::filesystem::path& other);

// Equal texts, character for character ("a//b" and "a/b" differ).
bool equal(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace util::paths
