#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace e2e {

// What one run of the program left behind.
struct RunResult {
    int status = -1;  // the exit status; -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// How to start the program: its arguments, its working folder and its whole environment
// (nothing is inherited).
struct RunSpec {
    std::vector<std::string> args;
    std::filesystem::path workingDirectory;
    std::map<std::string, std::string> environment;
    // Standard output on a pseudo-terminal in raw mode (so bytes arrive as written), of the
    // given width; standard error stays a pipe.
    bool stdoutTerminal = false;
    unsigned short terminalColumns = 80;
    // Standard output into this file instead (then out stays empty).
    std::filesystem::path stdoutFile;
    // Standard error on the same terminal as standard output (its text then arrives in out).
    bool stderrTerminal = false;
    // Every write into a file fails (file size limit 0), as on a full file system; folders
    // can still be made. This stops root too.
    bool fileWritesFail = false;
    // The program may run only on this many of the processors the test may run on (the
    // first ones); 0: on all of them.
    unsigned processors = 0;
};

// Runs the binary under test and collects its standard output and standard error.
RunResult runProgram(const RunSpec& spec);

}  // namespace e2e
