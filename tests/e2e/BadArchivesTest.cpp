// Whole runs of keep on damaged and unusual export archives: each ends with status 0 or with
// an error report and status 4, never by a signal, and a failed run leaves the vault as it was.
#include "e2e/E2eFixture.hpp"
#include "support/DeflateBits.hpp"
#include "support/ZipWriter.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace e2e {
namespace {

namespace fs = std::filesystem;
using testsupport::ZipWriter;

const std::vector<TestMessage> CHAT = {{"user", "Hello"}, {"assistant", "Hi there"}};
// Created 2024-03-15 UTC.
const TestConversation ALPHA{"conv-a", "Alpha plans", 1710511385, 1710514800, CHAT};
const std::string ALPHA_NOTE = "2024/03/2024-03-15/Alpha plans.md";

std::string alphaJson() { return exportJson({ALPHA}); }

// Alpha with one more member, of any kind, in front of its own.
std::string alphaWith(const std::string& member) {
    std::string json = alphaJson();
    return json.replace(0, 2, "[{" + member + ",");
}

std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

std::string zipOf(const std::string& json, ZipWriter::Method method = ZipWriter::Method::Deflated) {
    return ZipWriter().add("conversations.json", json, method).build();
}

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

const std::string IO_ERROR = "util::IoError";
const std::string MALFORMED = "openai::chatgpt::types::MalformedJsonError";
const std::string WRONG_KIND = "openai::chatgpt::types::JsonBindingError";
const std::string MISSING = "scrollwick::lib::MissingEntryError";

Case readFailure(std::string name, std::function<std::string()> archive, bool loadingStarted,
                 std::string kind, std::string detail = "") {
    return {std::move(name),
            std::move(archive),
            Road::ReadFailure,
            loadingStarted,
            std::move(kind),
            std::move(detail),
            0,
            ""};
}

Case malformedJson(std::string name, std::string json, std::string detail = "") {
    return readFailure(
        std::move(name), [json] { return zipOf(json); }, true, MALFORMED, std::move(detail));
}

Case wrongKind(std::string name, std::string json, std::string detail) {
    return {std::move(name),
            [json] { return zipOf(json); },
            Road::Failure,
            true,
            WRONG_KIND,
            std::move(detail),
            0,
            ""};
}

Case missingEntry(std::string name, std::function<std::string()> archive) {
    return {std::move(name), std::move(archive), Road::Failure, false, MISSING, "conversations.json", 0, ""};
}

Case accepted(std::string name, std::function<std::string()> archive, std::string noteText = "",
              int loaded = 1) {
    return {std::move(name), std::move(archive), Road::Accepted, false, "", "", loaded, std::move(noteText)};
}

std::string truncated(std::string bytes, std::size_t keep) {
    bytes.resize(keep);
    return bytes;
}

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

std::vector<Case> cases() {
    const std::string good = zipOf(alphaJson());
    return {
        // The archive itself.
        readFailure(
            "NotAZip", [] { return alphaJson(); }, false, IO_ERROR),
        readFailure(
            "EmptyFile", [] { return std::string(); }, false, IO_ERROR),
        readFailure(
            "TruncatedToHalf", [good] { return truncated(good, good.size() / 2); }, false, IO_ERROR),
        readFailure(
            "TruncatedEndRecord", [good] { return truncated(good, good.size() - 10); }, false, IO_ERROR),
        readFailure(
            "DamagedCentralDirectory",
            [good] {
                std::string bytes = good;
                bytes[bytes.rfind("PK\x01\x02") + 2] = 'X';
                return bytes;
            },
            false, IO_ERROR),
        readFailure(
            "EntryOffsetPastTheEnd",
            [good] {
                std::string bytes = good;
                bytes.replace(bytes.rfind("PK\x01\x02") + 42, 4, "\xff\xff\xff\x7f");
                return bytes;
            },
            false, IO_ERROR),
        readFailure(
            "DamagedDeflateData",
            [] { return ZipWriter().addRaw("conversations.json", std::string(64, '\xff'), 8, 500).build(); },
            true, IO_ERROR),
        readFailure(
            "DeflateDataCutShort",
            [] {
                std::string deflated = ZipWriter::deflateRaw(alphaJson());
                return ZipWriter()
                    .addRaw("conversations.json", deflated.substr(0, deflated.size() / 2), 8,
                            alphaJson().size())
                    .build();
            },
            true, IO_ERROR),
        // Codes that zlib refuses and a faster inflater reads: the run refuses them with zlib.
        readFailure(
            "IncompleteLiteralCode",
            [] {
                const std::string json = alphaJson();
                return ZipWriter()
                    .addRaw("conversations.json", testsupport::incompleteLiteralCode().encode(json), 8,
                            json.size())
                    .build();
            },
            true, IO_ERROR, "invalid literal/lengths set"),
        readFailure(
            "IncompleteDistanceCode",
            [] {
                const std::string json = alphaJson();
                return ZipWriter()
                    .addRaw("conversations.json", testsupport::incompleteDistanceCode().encode(json), 8,
                            json.size())
                    .build();
            },
            true, IO_ERROR, "invalid distances set"),
        readFailure(
            "UnsupportedCompressionMethod",
            [] {
                return ZipWriter().addRaw("conversations.json", alphaJson(), 12, alphaJson().size()).build();
            },
            false, IO_ERROR),

        // The entry.
        missingEntry("NoEntries", [] { return ZipWriter().build(); }),
        missingEntry("EntryOnlyInAFolder",
                     [] { return ZipWriter().add("export/conversations.json", alphaJson()).build(); }),
        missingEntry("EntryInOtherLetterCase",
                     [] { return ZipWriter().add("Conversations.json", alphaJson()).build(); }),
        missingEntry("EntryUnderAnotherName",
                     [] { return ZipWriter().add("conversations.json.bak", alphaJson()).build(); }),

        // Text that is not strict JSON.
        malformedJson("EmptyEntry", ""),
        malformedJson("BlanksOnly", " \n\t "),
        malformedJson("ArrayNotClosed", "[{\"title\": \"a\"}"),
        malformedJson("UnterminatedString", "[{\"title\": \"abc"),
        malformedJson("UnterminatedEscape", "[{\"title\": \"a\\u12"),
        malformedJson("InvalidEscape", "[{\"title\": \"a\\x41\"}]", "$[0].title"),
        malformedJson("RawControlCharacterInString", "[{\"title\": \"a\x01z\"}]", "$[0].title"),
        malformedJson("TrailingComma", "[{},]"),
        malformedJson("DoubledComma", "[{},,{}]"),
        malformedJson("Comment", "[/* none */]"),
        malformedJson("SingleQuotes", "[{'title': 'a'}]"),
        malformedJson("UnquotedName", "[{title: \"a\"}]"),
        malformedJson("BareWord", "[{\"title\": yes}]", "$[0].title"),
        malformedJson("MissingValue", "[{\"title\"}]"),
        malformedJson("ByteOrderMark", "\xEF\xBB\xBF[]"),
        malformedJson("TimeNotANumber", "[{\"create_time\": \"NaN\"}]", "$[0].create_time"),
        malformedJson("TimeTooLarge", "[{\"update_time\": 1e999}]", "$[0].update_time"),

        // Values of the wrong kind.
        wrongKind("TopLevelObject", "{\"title\": \"a\"}", "$"),
        wrongKind("TopLevelString", "\"conversations\"", "$"),
        wrongKind("TopLevelNull", "null", "$"),
        wrongKind("ConversationNotAnObject", "[1]", "$[0]"),
        wrongKind("ArchivedNull", "[{\"is_archived\": null}]", "$[0].is_archived"),
        wrongKind("ArchivedAsText", "[{\"is_archived\": \"true\"}]", "$[0].is_archived"),
        wrongKind("TitleTrue", "[{\"title\": true}]", "$[0].title"),
        wrongKind("TimeAsWords", "[{\"create_time\": \"soon\"}]", "$[0].create_time"),
        wrongKind("MappingAsArray", "[{\"mapping\": []}]", "$[0].mapping"),
        wrongKind("RepeatedNodeId", "[{\"mapping\": {\"n\": {}, \"n\": {}}}]", "$[0].mapping.n"),
        wrongKind("PartsAsText", "[{\"mapping\": {\"n\": {\"message\": {\"content\": {\"parts\": \"x\"}}}}}]",
                  "$[0].mapping.n.message.content.parts"),
        wrongKind(
            "RepeatedPartKey",
            "[{\"mapping\": {\"n\": {\"message\": {\"content\": {\"parts\": [{\"k\": 1, \"k\": 2}]}}}}}]",
            "$[0].mapping.n.message.content.parts[0].k"),
        wrongKind("Nesting256", alphaWith("\"x\": " + nested(254)), "$[0].x" + repeated("[0]", 253)),

        // Archives that must be read.
        accepted("StoredEntry", [] { return zipOf(alphaJson(), ZipWriter::Method::Stored); }),
        accepted("Zip64", [] { return ZipWriter().zip64().add("conversations.json", alphaJson()).build(); }),
        accepted("DataDescriptors",
                 [] { return ZipWriter().dataDescriptors().add("conversations.json", alphaJson()).build(); }),
        accepted(
            "Zip64WithDataDescriptors",
            [] {
                return ZipWriter().zip64().dataDescriptors().add("conversations.json", alphaJson()).build();
            }),
        accepted("WrongCrc",
                 [] { return ZipWriter().wrongCrc().add("conversations.json", alphaJson()).build(); }),
        accepted("AmongOtherEntries",
                 [] {
                     return ZipWriter()
                         .add("export/conversations.json", "not JSON")
                         .add("user.json", "{}")
                         .add("conversations.json", alphaJson())
                         .build();
                 }),
        accepted("TextAfterTheArray", [] { return zipOf(alphaJson() + "} not JSON at all \xff"); }),
        accepted("Nesting255", [] { return zipOf(alphaWith("\"x\": " + nested(253))); }),
        accepted("SkippedMembersOfEveryKind",
                 [] {
                     return zipOf(
                         alphaWith("\"x\": {\"a\": [1, -2.5e+3, true, false, null, \"\\u00e9\"], "
                                   "\"b\": {\"c\": {}}}, \"is_archived\": false"));
                 }),
        accepted(
            "InvalidUtf8InTheTitle",
            [] {
                std::string json = alphaJson();
                json.replace(json.find("Alpha plans"), 11, "Alpha \xff\xc3(plans");
                return zipOf(json);
            },
            "chatGPT_conversation_title: \"Alpha \xEF\xBF\xBD\xEF\xBF\xBD(plans\"\n"),
        accepted(
            "LoneSurrogateEscapes",
            [] {
                std::string json = alphaJson();
                json.replace(json.find("Alpha plans"), 11, "Alpha \\udc00\\ud800plans");
                return zipOf(json);
            },
            "chatGPT_conversation_title: \"Alpha \xEF\xBF\xBD\xEF\xBF\xBDplans\"\n"),
        accepted(
            "EmptyArray", [] { return zipOf("[]"); }, "", 0),
    };
}

// Every file and folder below a folder, with the bytes of each file.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        std::string relative = fs::relative(entry.path(), folder).string();
        entries[relative] = entry.is_directory() ? "<folder>" : testsupport::readFile(entry.path());
    }
    return entries;
}

std::string oopsText(bool withActivity, const fs::path& report) {
    std::string head = withActivity ? "I encountered an error while I was exporting your chats.  I saved a "
                                      "detailed error report in\n"
                                    : "I encountered an error and saved a detailed error report in\n";
    return "\n\n" + head + report.string() +
           ".\n\nIf you are running the latest version of Scrollwick, please consider sending a\n"
           "copy of this report to support@example.org and we will\n"
           "do our best to correct the issue.  You can paste the error report into\n"
           "the body of the message or simply attach it.  The report should not\n"
           "contain any of your sensitive information or data, and we invite you to\n"
           "review the report before sending it.\n\n"
           "You can view our privacy policy at https://www.example.org/scrollwick/privacy-policy.\n\n"
           "Thank you for helping to make Scrollwick better!\n\n";
}

class BadArchives : public E2eTest, public ::testing::WithParamInterface<Case> {
protected:
    fs::path vault() const { return work() / "vault"; }
    fs::path zip() const { return work() / "export.zip"; }

    RunResult keep(std::vector<std::string> args) {
        RunSpec spec;
        spec.args = std::move(args);
        return run(std::move(spec));
    }

    // An earlier run's note and index, and a note of the user's own.
    void fillVault() {
        testsupport::writeFile(vault() / ALPHA_NOTE,
                               "---\nchatGPT_conversation_id: \"conv-a\"\nchatGPT_update_time: "
                               "2024-03-15T15:00:00Z\n---\nOld text\n");
        testsupport::writeFile(vault() / "My ChatGPT Conversations.md",
                               "---\nchatGPT_conversation_index: true\n---\n# Index\n");
        testsupport::writeFile(vault() / "Journal" / "Monday.md", "My own note\n");
    }
};

TEST_P(BadArchives, EndsAsItMust) {
    const Case& c = GetParam();
    testsupport::writeFile(zip(), c.archive());
    // The vault exists: an empty export still has its index written.
    fs::create_directories(vault());
    if (c.road != Road::Accepted) fillVault();
    const auto before = c.road != Road::Accepted ? snapshot(vault()) : std::map<std::string, std::string>();

    RunResult r = keep({"keep", "-v", "export.zip", "vault"});
    ASSERT_NE(r.status, -1) << "ended by a signal\n" << r.err;
    const std::string loading = "Loading conversations from " + zip().string() + "... ";

    if (c.road == Road::Accepted) {
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.err, "");
        std::string written = c.loaded > 0 ? "  Wrote conversation conv-a to " + ALPHA_NOTE + "\n" : "";
        EXPECT_EQ(r.out, fmt::format("{}done ({} loaded).\n"
                                     "Looking for previously-exported conversations in {}...\n"
                                     "done (0 found).\n"
                                     "Processing conversation{}...\n"
                                     "{}"
                                     "Finished processing conversations.\n"
                                     "Wrote conversation index to {}/My ChatGPT Conversations.md\n"
                                     "\nResults:\n"
                                     "       0 skipped because there have been no updates to the "
                                     "conversation since a previous export\n"
                                     "       0 skipped because the conversation is archived\n"
                                     "       0 skipped due to errors\n"
                                     "{:8} converted to markdown\n"
                                     "--------\n"
                                     "{:8} total conversations\n\n",
                                     loading, c.loaded, vault().string(), c.loaded == 1 ? "" : "s", written,
                                     vault().string(), c.loaded, c.loaded));
        if (!c.noteText.empty()) {
            // What became of odd text in the title, which scrubs to the same file name.
            EXPECT_NE(testsupport::readFile(vault() / ALPHA_NOTE).find(c.noteText), std::string::npos);
        }
        return;
    }

    EXPECT_EQ(r.status, 4) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(snapshot(vault()), before) << "the vault changed";
    fs::path reports = documents() / "Error Reports";
    ASSERT_TRUE(fs::is_directory(reports)) << r.out;
    std::vector<fs::path> written;
    for (const auto& entry : fs::directory_iterator(reports)) written.push_back(entry.path());
    ASSERT_EQ(written.size(), 1u);
    const fs::path report = written.front();
    EXPECT_TRUE(report.filename().string().starts_with("Scrollwick-oops-")) << report;
    EXPECT_TRUE(report.filename().string().ends_with("-1.txt")) << report;

    const bool readFailure = c.road == Road::ReadFailure;
    EXPECT_EQ(r.out, (c.loadingStarted ? loading : "") + oopsText(readFailure, report));
    std::string text = testsupport::readFile(report);
    EXPECT_EQ(text.find("\nError occurred while exporting your chats\nOptions:\n") != std::string::npos,
              readFailure)
        << text;
    EXPECT_NE(text.find("\nOptions:\n      Zip path: export.zip\n"), std::string::npos) << text;
    std::size_t trace = text.find("\nStack trace:\n");
    ASSERT_NE(trace, std::string::npos) << text;
    std::string failure = text.substr(trace + 14, text.find('\n', trace + 14) - trace - 14);
    EXPECT_TRUE(failure.starts_with(c.kind + ": ")) << failure;
    // The failures of the JSON text name the place in the document.
    if (c.kind == WRONG_KIND) {
        EXPECT_TRUE(failure.ends_with(" at " + c.detail)) << failure;
    } else if (c.kind == MALFORMED && !c.detail.empty()) {
        EXPECT_NE(failure.find(" at " + c.detail + " (byte "), std::string::npos) << failure;
    } else {
        EXPECT_NE(failure.find(c.detail), std::string::npos) << failure;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, BadArchives, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace e2e
