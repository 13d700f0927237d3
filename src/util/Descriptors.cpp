/*
 * Counts the entries of /proc/self/fd and subtracts them from the soft RLIMIT_NOFILE limit; a
 * failure of either lookup gives zero.
 */
#include "util/Descriptors.hpp"

#include <dirent.h>
#include <sys/resource.h>

#include <cstring>
#include <limits>

namespace util {

std::size_t spareFileDescriptors() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
    DIR* open = ::opendir("/proc/self/fd");
    if (open == nullptr) return 0;
    std::size_t used = 0;
    while (const dirent* entry = ::readdir(open))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) ++used;
    ::closedir(open);
    // The listing's own descriptor was among them.
    if (used > 0) --used;
    if (limit.rlim_cur == RLIM_INFINITY) return std::numeric_limits<std::size_t>::max();
    const auto most = static_cast<std::size_t>(limit.rlim_cur);
    // The limit may have been lowered below what is open: 10 less 12 would wrap around, so it
    // gives 0.
    return most > used ? most - used : 0;
}

}  // namespace util
