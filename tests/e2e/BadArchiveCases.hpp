#pragma once

// Damaged and unusual export archives of one conversation, Alpha, each with the way a run of
// keep on it must end.
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace e2e::badarchives {

// Where the note of Alpha goes in an empty vault.
inline const std::string ALPHA_NOTE = "2024/03/2024-03-15/Alpha plans.md";

enum class Road {
    Accepted,     // status 0, the notes written
    ReadFailure,  // status 4, report "while exporting your chats"
    Failure,      // status 4, report without an activity
};

struct Case {
    std::string name;
    std::function<std::string()> archive;
    Road road;
    // A failure: whether the program had begun to read conversations, the kind of the error
    // in the report and a part of its message.
    bool loadingStarted = false;
    std::string kind;
    std::string detail;
    // Accepted: the conversations loaded, and a text that the note of Alpha holds.
    int loaded = 1;
    std::string noteText;
};

inline const std::string IO_ERROR = "util::IoError";
inline const std::string MALFORMED = "openai::chatgpt::types::MalformedJsonError";
inline const std::string WRONG_KIND = "openai::chatgpt::types::JsonBindingError";
inline const std::string MISSING = "scrollwick::lib::MissingEntryError";

void PrintTo(const Case& c, std::ostream* out);

std::vector<Case> cases();

// An earlier run's note of Alpha and its index, and a note of the user's own.
void writeEarlierRun(const std::filesystem::path& vault);

}  // namespace e2e::badarchives
