#pragma once

#include "support/TestSupport.hpp"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>

namespace testsupport {

struct ChildOutcome {
    int status = -1;  // the exit status, or -1 when the child did not exit normally
    std::string out;  // everything it wrote on standard output
};

// Runs body in a forked child whose standard output is captured; body is expected to end
// the process itself (status 99 otherwise).
inline ChildOutcome runInChild(const std::function<void()>& body) {
    int fds[2];
    if (::pipe(fds) != 0) return {};
    std::cout.flush();
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::dup2(fds[1], STDOUT_FILENO);
        ::close(fds[1]);
        body();
        std::_Exit(99);
    }
    ::close(fds[1]);
    ChildOutcome outcome;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) {
        outcome.out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
    return outcome;
}

// A folder with a fake xdg-user-dir that reports the given Documents folder; the child
// puts it first on PATH.
class FakeUserDirs {
public:
    explicit FakeUserDirs(const std::filesystem::path& documents)
        : _bin(_root.path() / "bin"), _documents(documents) {
        std::filesystem::create_directories(_bin);
        writeFile(_bin / "xdg-user-dir", "#!/bin/sh\nprintf '%s\\n' '" + documents.string() + "'\n");
        ::chmod((_bin / "xdg-user-dir").c_str(), 0755);
        // Readable by an unprivileged user too.
        ::chmod(_root.path().c_str(), 0755);
        ::chmod(_bin.c_str(), 0755);
    }

    // Call in the child before the code under test.
    void activate() const {
        const char* path = std::getenv("PATH");
        std::string value = _bin.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin");
        ::setenv("PATH", value.c_str(), 1);
    }

    const std::filesystem::path& root() const { return _root.path(); }

private:
    TempDir _root;
    std::filesystem::path _bin;
    std::filesystem::path _documents;
};

}  // namespace testsupport
