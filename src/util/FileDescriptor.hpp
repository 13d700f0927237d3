#pragma once

namespace util {

// Owns an open file descriptor and closes it when it goes away. A negative number, such as
// a failed open returns, holds none.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) noexcept : _fd(fd < 0 ? -1 : fd) {}
    // A failure to close here is ignored; close() reports it.
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept : _fd(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    bool isOpen() const { return _fd >= 0; }
    // The descriptor, or -1 when none is held.
    int get() const { return _fd; }
    // Gives up ownership without closing: the caller, or whatever it hands the descriptor
    // to, closes it.
    int release() noexcept;
    // Closes now and holds none from then on, also when the close fails (the number is
    // gone either way). Returns 0, or the error number of the failed close; 0 when none was
    // held.
    int close() noexcept;

private:
    int _fd = -1;
};

}  // namespace util
