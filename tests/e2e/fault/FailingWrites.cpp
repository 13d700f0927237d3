// Preloaded into the program under test: makes writes fail for the files whose path matches
// the shell pattern in SW_FAIL_PATH. SW_FAIL_OPS lists the operations that fail, from
// "write", "close" and "rename" (a rename fails when either path matches). The failures
// report EIO, as a failing disk would.
#include <dlfcn.h>

#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>
#include <atomic>

namespace {

// Descriptors from this number up are never tracked, so their writes and closes go straight
// through. The array has static storage and starts out all false.
constexpr int MAX_TRACKED_FD = 4096;
// Notes are written from several threads at once.
std::atomic<bool> tracked[MAX_TRACKED_FD];

// Looks for the operation as a whole word between commas. With "rewrite,write", the hit at offset
// 2 follows an 'e' and is passed over; the hit at offset 8 follows a comma and ends the text, so
// the result is true. An unset variable means nothing fails.
bool failing(const char* operation) {
    const char* operations = getenv("SW_FAIL_OPS");
    if (operations == nullptr) return false;
    size_t length = strlen(operation);
    for (const char* p = operations; (p = strstr(p, operation)) != nullptr; p += length) {
        bool starts = p == operations || p[-1] == ',';
        bool ends = p[length] == '\0' || p[length] == ',';
        if (starts && ends) return true;
    }
    return false;
}

// Without flags, fnmatch lets * cross slashes and match a leading dot, so one pattern covers any
// folder depth. The path is compared as the caller gave it, not made absolute.
bool matches(const char* path) {
    const char* pattern = getenv("SW_FAIL_PATH");
    return pattern != nullptr && path != nullptr && fnmatch(pattern, path, 0) == 0;
}

// RTLD_NEXT finds the definition after this library, the real one; calling the name directly would
// come back to the wrapper. Callers keep the result in a static, so each looks it up once.
template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// Stores false as well as true, because descriptor numbers are reused and an old mark must not
// stick to a new file. A failed open gives -1 and is ignored.
void track(int fd, const char* path) {
    if (fd >= 0 && fd < MAX_TRACKED_FD) tracked[fd] = matches(path);
}

bool isTracked(int fd) { return fd >= 0 && fd < MAX_TRACKED_FD && tracked[fd]; }

// The mode argument is present only when a file may be created; reading it otherwise is undefined.
// O_TMPFILE consists of several bits, one shared with O_DIRECTORY, so the whole mask is compared.
mode_t modeOf(int flags, va_list arguments) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t) : 0;
}

}  // namespace

extern "C" {

// The path is known only here, so the match is made at opening and remembered by descriptor for
// write and close.
int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    static auto real = next<int (*)(const char*, int, ...)>("open");
    int fd = real(path, flags, mode);
    track(fd, path);
    return fd;
}

// Programs built for large files call this name instead of open and would otherwise go unseen.
int open64(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    static auto real = next<int (*)(const char*, int, ...)>("open64");
    int fd = real(path, flags, mode);
    track(fd, path);
    return fd;
}

// Only the path argument is matched; the folder behind dir is not put in front of it.
int openat(int dir, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    static auto real = next<int (*)(int, const char*, int, ...)>("openat");
    int fd = real(dir, path, flags, mode);
    track(fd, path);
    return fd;
}

int openat64(int dir, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    static auto real = next<int (*)(int, const char*, int, ...)>("openat64");
    int fd = real(dir, path, flags, mode);
    track(fd, path);
    return fd;
}

// A failing write passes no bytes on, so the file keeps what it had.
ssize_t write(int fd, const void* data, size_t size) {
    if (isTracked(fd) && failing("write")) {
        errno = EIO;
        return -1;
    }
    static auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
    return real(fd, data, size);
}

int close(int fd) {
    // The mark is read before it is cleared, and cleared before the real close. Once the
    // descriptor is released, another thread may be given the same number, and a later clearing
    // would wipe out its new mark.
    bool fail = isTracked(fd) && failing("close");
    if (fd >= 0 && fd < MAX_TRACKED_FD) tracked[fd] = false;
    static auto real = next<int (*)(int)>("close");
    int result = real(fd);
    if (fail) {
        // The descriptor is gone, as after a real failure of close.
        errno = EIO;
        return -1;
    }
    return result;
}

// The real rename is not called on failure, so both paths stay as they were.
int rename(const char* from, const char* to) {
    if (failing("rename") && (matches(from) || matches(to))) {
        errno = EIO;
        return -1;
    }
    static auto real = next<int (*)(const char*, const char*)>("rename");
    return real(from, to);
}

// The same rule for renames relative to folder descriptors; the two paths are matched without
// their folders.
int renameat(int fromDir, const char* from, int toDir, const char* to) {
    if (failing("rename") && (matches(from) || matches(to))) {
        errno = EIO;
        return -1;
    }
    static auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
    return real(fromDir, from, toDir, to);
}

}  // extern "C"
