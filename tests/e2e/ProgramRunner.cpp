/*
 * Runs the program under test in a child process and returns its exit status with all it wrote to
 * standard output and standard error. The argument and environment arrays and the channels, pipes
 * or a pseudo-terminal, are prepared before the fork. The child then sets up its descriptors,
 * folder and limits and executes the program, while the parent closes its write ends, drains both
 * channels to their end and only then collects the status.
 */
#include "e2e/ProgramRunner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

namespace e2e {

namespace {

// Keeps the first processors of the calling process's set. Called between fork and exec.
bool limitProcessors(unsigned processors) {
    // Walks the inherited set upwards: with processors 2, 3 and 6 allowed and two wanted, it keeps
    // 2 and 3. Fewer than wanted is a failure, which the child turns into exit status 124.
    cpu_set_t inherited;
    CPU_ZERO(&inherited);
    if (::sched_getaffinity(0, sizeof inherited, &inherited) != 0) return false;
    cpu_set_t kept;
    CPU_ZERO(&kept);
    unsigned count = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && count < processors; ++cpu) {
        if (!CPU_ISSET(cpu, &inherited)) continue;
        CPU_SET(cpu, &kept);
        ++count;
    }
    return count == processors && ::sched_setaffinity(0, sizeof kept, &kept) == 0;
}

// Reads everything from the descriptors until each reports its end (a terminal's master
// side reports EIO once the program has closed it).
void drain(int outFd, int errFd, std::string& out, std::string& err) {
    // Both channels are served in one loop, because a program blocked on a full pipe would never
    // finish if the other were read first.
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open = 2;
    char buffer[8192];
    while (open > 0) {
        // The minute limits silence, not the whole run: it starts afresh with each poll.
        if (::poll(fds, 2, 60000) <= 0) throw std::runtime_error("the program hangs");
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                // poll skips negative descriptors, so the finished channel no longer wakes the
                // loop.
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

}  // namespace

RunResult runProgram(const RunSpec& spec) {
    std::vector<std::string> argStorage{SW_BINARY};
    argStorage.insert(argStorage.end(), spec.args.begin(), spec.args.end());
    std::vector<std::string> envStorage;
    for (const auto& [key, value] : spec.environment) envStorage.push_back(key + "=" + value);
    // The sanitizers' settings of the test run reach the program too, unless the test sets
    // them itself.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && spec.environment.count(name) == 0)
            envStorage.push_back(std::string(name) + "=" + value);
    }
    // The pointers lead into the strings above, so both storage vectors must be complete before
    // this point and outlive the exec.
    std::vector<char*> argv, envp;
    for (std::string& a : argStorage) argv.push_back(a.data());
    for (std::string& e : envStorage) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);

    int outRead = -1, outWrite = -1, errPipe[2];
    // Close-on-exec removes the original descriptors from the program; the copies made by dup2 do
    // not inherit the flag.
    if (::pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    if (spec.stdoutTerminal) {
        winsize size{};
        size.ws_col = spec.terminalColumns;
        size.ws_row = 24;
        if (::openpty(&outRead, &outWrite, nullptr, nullptr, &size) != 0) {
            throw std::runtime_error("openpty");
        }
        // Raw mode stops the terminal from turning "\n" into "\r\n", which would break exact
        // comparisons.
        termios mode{};
        ::tcgetattr(outWrite, &mode);
        ::cfmakeraw(&mode);
        ::tcsetattr(outWrite, TCSANOW, &mode);
        ::fcntl(outRead, F_SETFD, FD_CLOEXEC);
        ::fcntl(outWrite, F_SETFD, FD_CLOEXEC);
    } else {
        int outPipe[2];
        if (::pipe2(outPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        outRead = outPipe[0];
        outWrite = outPipe[1];
    }

    pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        int devNull = ::open("/dev/null", O_RDONLY);
        ::dup2(devNull, STDIN_FILENO);
        if (spec.stdoutFile.empty()) {
            ::dup2(outWrite, STDOUT_FILENO);
        } else {
            int file = ::open(spec.stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            // _exit leaves without flushing the output buffers copied from the test process.
            if (file < 0) ::_exit(125);
            ::dup2(file, STDOUT_FILENO);
        }
        ::dup2(spec.stdoutTerminal && spec.stderrTerminal ? outWrite : errPipe[1], STDERR_FILENO);
        if (::chdir(spec.workingDirectory.c_str()) != 0) ::_exit(126);
        if (spec.processors > 0 && !limitProcessors(spec.processors)) ::_exit(124);
        if (spec.fileWritesFail) {
            // An ignored signal stays ignored across exec, so the write fails with EFBIG.
            ::signal(SIGXFSZ, SIG_IGN);
            rlimit none{0, 0};
            ::setrlimit(RLIMIT_FSIZE, &none);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(outWrite);
    ::close(errPipe[1]);
    // The parent's write ends are closed by now; an open one would keep the pipes from ever
    // reporting their end.
    RunResult result;
    try {
        drain(outRead, errPipe[0], result.out, result.err);
    } catch (const std::runtime_error&) {
        // A program that hangs must not outlive its test.
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        throw;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A program ended by a signal has no exit status and yields -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace e2e
