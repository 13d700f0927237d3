#pragma once

#include "e2e/ProgramRunner.hpp"
#include "support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace e2e {

// One message of a test conversation, as the export's JSON holds it.
struct TestMessage {
    TestMessage(std::string role, std::string text, std::string contentType = "text", std::string name = "",
                std::string recipient = "all")
        : role(std::move(role)),
          text(std::move(text)),
          contentType(std::move(contentType)),
          name(std::move(name)),
          recipient(std::move(recipient)) {}

    std::string role;
    std::string text;
    std::string contentType;
    std::string name;  // empty: none
    std::string recipient;
    // Raw JSON of the content's "parts"; replaces the single text part when set.
    std::string partsJson;
};

// One conversation of a test export; the messages follow each other on one branch.
struct TestConversation {
    TestConversation(std::string id, std::string title, long long created, long long updated,
                     std::vector<TestMessage> messages, bool archived = false)
        : id(std::move(id)),
          title(std::move(title)),
          created(created),
          updated(updated),
          messages(std::move(messages)),
          archived(archived) {}

    std::string id;
    std::string title;
    long long created;  // seconds since the epoch
    long long updated;
    std::vector<TestMessage> messages;
    bool archived;
};

// The "conversations.json" text of the conversations.
std::string exportJson(const std::vector<TestConversation>& conversations);

// A temporary world for one run of the program: a home folder (also the Documents folder,
// through a private xdg-user-dir), a working folder, and TZ set to UTC.
class E2eTest : public ::testing::Test {
protected:
    E2eTest();

    RunResult run(const std::vector<std::string>& args, bool stdoutTerminal = false);
    RunResult run(RunSpec spec);

    // Writes an export archive below the working folder.
    std::filesystem::path writeExport(const std::string& name,
                                      const std::vector<TestConversation>& conversations);

    // The environment of a run in which the operations (from "write", "close" and "rename")
    // fail for the files whose path matches the shell pattern.
    static std::map<std::string, std::string> failingWrites(const std::string& operations,
                                                            const std::string& pattern);

    // The usage text of keep as the program prints it (standard error is never a terminal
    // here, so it has the default width).
    static std::string keepUsage();

    const std::filesystem::path& root() const { return _dir.path(); }
    std::filesystem::path home() const { return root() / "home"; }
    std::filesystem::path work() const { return root() / "work"; }
    std::filesystem::path documents() const { return home() / "Documents"; }

    std::string tz = "UTC";

private:
    testsupport::TempDir _dir;
};

}  // namespace e2e
