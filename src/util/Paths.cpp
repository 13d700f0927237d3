/*
 * Path handling that works on text alone, except that absolute() asks the system for the working
 * directory and leaves the joining to resolve(). Neither of them folds anything: "." and ".."
 * segments stay in their results until a caller passes them to normalize().
 */
#include "util/Paths.hpp"

#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "util/Exceptions.hpp"

namespace util::paths {

std::filesystem::path absolute(const std::filesystem::path& path) {
    if (path.is_absolute()) return path;
    std::filesystem::path workingDirectory;
    try {
        workingDirectory = std::filesystem::current_path();
    } catch (const std::filesystem::filesystem_error&) {
        // The file system error stays nested in the IoError, so a handler can still reach the
        // cause.
        std::throw_with_nested(IoError("I can't determine the current working directory"));
    }
    return path.empty() ? workingDirectory : resolve(workingDirectory, path);
}

std::filesystem::path normalize(const std::filesystem::path& path) {
    const std::string& text = path.native();
    bool rooted = !text.empty() && text.front() == '/';
    // These views point into the path's own text, so the path must outlive them.
    std::vector<std::string_view> segments;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('/', start);
        if (end == std::string::npos) end = text.size();
        std::string_view segment(text.data() + start, end - start);
        start = end + 1;
        if (segment.empty() || segment == ".") continue;
        if (segment != "..") {
            segments.push_back(segment);
        } else if (!segments.empty() && segments.back() != "..") {
            segments.pop_back();
        } else if (!rooted) {
            segments.push_back(segment);
        }
    }
    std::string normal = rooted ? "/" : "";
    for (std::size_t i = 0; i < segments.size(); ++i) {
        if (i > 0) normal += '/';
        normal += segments[i];
    }
    return normal;
}

std::filesystem::path resolve(const std::filesystem::path& base, const std::filesystem::path& other) {
    if (other.is_absolute()) return other;
    if (other.empty()) return base;
    if (base.empty()) return other;
    std::string joined = base.native();
    if (joined.back() != '/') joined += '/';
    joined += other.native();
    return joined;
}

bool equal(const std::filesystem::path& a, const std::filesystem::path& b) {
    return a.native() == b.native();
}

}  // namespace util::paths
