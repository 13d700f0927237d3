#include "util/FileDescriptor.hpp"

#include <unistd.h>

#include <cerrno>

namespace util {

FileDescriptor::~FileDescriptor() { close(); }

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        close();
        _fd = other.release();
    }
    return *this;
}

int FileDescriptor::release() noexcept {
    int fd = _fd;
    _fd = -1;
    return fd;
}

int FileDescriptor::close() noexcept {
    if (_fd < 0) return 0;
    // Never retried, not even after EINTR: Linux has freed the number already, and it may
    // belong to another file by now.
    return ::close(release()) == 0 ? 0 : errno;
}

}  // namespace util
