#include "e2e/E2eFixture.hpp"

#include "scrollwick/lib/CommandSpec.hpp"
#include "support/ZipWriter.hpp"

#include <fmt/format.h>

#include <cstdlib>

namespace e2e {

namespace fs = std::filesystem;

namespace {

std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                // Where char is signed, bytes from 0x80 up are negative. Without the cast they
                // would count as below 0x20, and UTF-8 text would be escaped byte by byte.
                if (static_cast<unsigned char>(c) < 0x20) out += fmt::format("\\u{:04x}", c);
                else out += c;
        }
    }
    return out + "\"";
}

std::string messageJson(const TestMessage& m, const std::string& id, long long time) {
    // partsJson goes in unescaped and replaces the text, so it must be a complete JSON array.
    // Otherwise the text becomes the only part.
    const std::string parts = m.partsJson.empty() ? fmt::format("[{}]", jsonString(m.text)) : m.partsJson;
    // These two content types carry their text in a "text" member and have no "parts", so
    // partsJson has no effect on them.
    std::string content =
        m.contentType == "code" || m.contentType == "execution_output"
            ? fmt::format("{{\"content_type\":{},\"text\":{}}}", jsonString(m.contentType),
                          jsonString(m.text))
            : fmt::format("{{\"content_type\":{},\"parts\":{}}}", jsonString(m.contentType), parts);
    // Doubled braces are how fmt writes a single one. An empty name becomes null, not an empty
    // string.
    return fmt::format(
        "{{\"id\":{},\"author\":{{\"role\":{},\"name\":{},\"metadata\":{{}}}},\"create_time\":{},"
        "\"update_time\":null,\"content\":{},\"status\":\"finished_successfully\","
        "\"weight\":1.0,\"metadata\":{{}},\"recipient\":{}}}",
        jsonString(id), jsonString(m.role), m.name.empty() ? "null" : jsonString(m.name), time, content,
        jsonString(m.recipient));
}

// Links the messages into one chain without branches, below a root node that has no message. For
// conv-a with two messages the nodes are conv-a-root, conv-a-m1 and conv-a-m2, each the only child
// of the one before.
std::string conversationJson(const TestConversation& c) {
    std::string mapping;
    std::string parent = c.id + "-root";
    std::vector<std::string> ids{parent};
    for (std::size_t i = 0; i < c.messages.size(); ++i) ids.push_back(fmt::format("{}-m{}", c.id, i + 1));
    for (std::size_t i = 0; i < ids.size(); ++i) {
        std::string children = i + 1 < ids.size() ? jsonString(ids[i + 1]) : "";
        // Node i holds message i - 1, because the root takes index 0. Times rise by a second per
        // message: the first is at created + 1.
        std::string message =
            i == 0 ? "null" : messageJson(c.messages[i - 1], ids[i], c.created + static_cast<long long>(i));
        std::string parentJson = i == 0 ? "null" : jsonString(ids[i - 1]);
        if (!mapping.empty()) mapping += ",";
        mapping += fmt::format("{}:{{\"id\":{},\"message\":{},\"parent\":{},\"children\":[{}]}}",
                               jsonString(ids[i]), jsonString(ids[i]), message, parentJson, children);
    }
    // The last node is the current one; without messages that is the root. The conversation's id
    // is written under both of its names.
    return fmt::format(
        "{{\"title\":{},\"create_time\":{},\"update_time\":{},\"mapping\":{{{}}},"
        "\"current_node\":{},\"conversation_id\":{},\"is_archived\":{},\"id\":{}}}",
        jsonString(c.title), c.created, c.updated, mapping, jsonString(ids.back()), jsonString(c.id),
        c.archived ? "true" : "false", jsonString(c.id));
}

}  // namespace

// An empty list gives "[]" and a line break. No blank may come between the first "[" and "{",
// since alphaWith() in the bad archive cases replaces exactly these two characters.
std::string exportJson(const std::vector<TestConversation>& conversations) {
    std::string json = "[";
    for (std::size_t i = 0; i < conversations.size(); ++i) {
        if (i > 0) json += ",\n";
        json += conversationJson(conversations[i]);
    }
    return json + "]\n";
}

E2eTest::E2eTest() {
    fs::create_directories(documents());
    fs::create_directories(work());
    // The report folder must never be the real user's: the Documents folder that the
    // program asks xdg-user-dir for is the test's own.
    fs::path bin = root() / "bin";
    testsupport::writeFile(bin / "xdg-user-dir", "#!/bin/sh\necho \"$HOME/Documents\"\n");
    // The script must be executable, or the search along PATH would pass it over.
    fs::permissions(bin / "xdg-user-dir", fs::perms::owner_all);
}

RunResult E2eTest::run(const std::vector<std::string>& args, bool stdoutTerminal) {
    RunSpec spec;
    spec.args = args;
    spec.stdoutTerminal = stdoutTerminal;
    return run(std::move(spec));
}

RunResult E2eTest::run(RunSpec spec) {
    if (spec.workingDirectory.empty()) spec.workingDirectory = work();
    // emplace() leaves a value that is already there, so a test can override any of these three
    // through its RunSpec.
    spec.environment.emplace("TZ", tz);
    spec.environment.emplace("HOME", home().string());
    // The test's own bin folder comes first, so its xdg-user-dir is found before a system one.
    spec.environment.emplace("PATH", (root() / "bin").string() + ":/usr/bin:/bin");
    return runProgram(spec);
}

fs::path E2eTest::writeExport(const std::string& name, const std::vector<TestConversation>& conversations) {
    fs::path path = work() / name;
    testsupport::writeExportZip(path, exportJson(conversations));
    return path;
}

// Returns environment values for a RunSpec that preload the library named by SW_FAILING_WRITES and
// pass it the operations and the path pattern. Options already in ASAN_OPTIONS are kept, with the
// new one added after them.
std::map<std::string, std::string> E2eTest::failingWrites(const std::string& operations,
                                                          const std::string& pattern) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    return {
        {"LD_PRELOAD", SW_FAILING_WRITES},
        {"SW_FAIL_OPS", operations},
        {"SW_FAIL_PATH", pattern},
        // The preloaded library comes before the sanitizers' runtime in a sanitizer build.
        {"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0"},
    };
}

// The parent name has to be the canonical path, as that is how the program names itself in its
// usage text.
std::string E2eTest::keepUsage() {
    scrollwick::lib::CommandSpec spec;
    spec.setParentName(fs::canonical(SW_BINARY).string());
    return spec.usage(scrollwick::lib::CommandSpec::DEFAULT_WIDTH);
}

}  // namespace e2e
