/*
 * Builds a table of test cases, each pairing a function that makes one archive with the outcome a
 * run on it must have. The archives start from the export of a single fixed conversation, or from
 * a short JSON text, and ZipWriter packs them, sometimes with bytes changed afterwards. Small
 * helpers fill in the fields that a group of cases shares, so an entry states only what is special
 * to it. The parameterized test calls cases() for the table, then calls each archive function when
 * that case runs. For the cases that must fail, it first calls writeEarlierRun() to have files
 * whose survival can be checked.
 */
#include "e2e/BadArchiveCases.hpp"

#include "e2e/E2eFixture.hpp"
#include "support/DeflateBits.hpp"
#include "support/TestSupport.hpp"
#include "support/ZipWriter.hpp"

#include <utility>

namespace e2e::badarchives {

namespace {

using testsupport::ZipWriter;

// Must stay above ALPHA, which is initialized from it: within one source file, namespace-scope
// objects are initialized in the order they are written.
const std::vector<TestMessage> CHAT = {{"user", "Hello"}, {"assistant", "Hi there"}};
// Created 2024-03-15 UTC.
const TestConversation ALPHA{"conv-a", "Alpha plans", 1710511385, 1710514800, CHAT};

// The plain text from which most archives here are made. It begins with "[{" and the title member,
// and both alphaWith() and the cases that edit the title depend on that.
std::string alphaJson() { return exportJson({ALPHA}); }

// Alpha with one more member, of any kind, in front of its own.
std::string alphaWith(const std::string& member) {
    std::string json = alphaJson();
    // The two characters replaced are the "[{" that opens the export, so the new member becomes
    // the first of the conversation. With the member "x": 1 the text starts [{"x": 1,"title": and
    // the rest follows unchanged.
    return json.replace(0, 2, "[{" + member + ",");
}

// nested(3) gives [[[]]]. Set as a member of Alpha it lies inside the outer array and the
// conversation object, which are two levels more: nested(253) reaches 255 levels and must be read,
// nested(254) reaches 256 and must be refused.
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Spells the long place of the Nesting256 failure. From the outermost of 254 arrays to the
// innermost there are 253 steps, hence 253 times "[0]".
std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// Alpha's export deflated as one hand-made block.
std::string alphaIn(const testsupport::LiteralBlock& block) {
    const std::string json = alphaJson();
    // The 8 is the zip method number of deflate. addRaw() gets bytes that are already compressed,
    // so the size of the plain text has to be passed along with them.
    return ZipWriter().addRaw("conversations.json", block.encode(json), 8, json.size()).build();
}

// One entry under the name the program looks for. A case that needs another name or a writer
// option calls ZipWriter itself.
std::string zipOf(const std::string& json, ZipWriter::Method method = ZipWriter::Method::Deflated) {
    return ZipWriter().add("conversations.json", json, method).build();
}

// For failures reported with the activity of exporting. loadingStarted tells whether the "Loading
// conversations" text was printed first: false when the archive is refused on opening, true when
// the trouble shows only as the entry is read.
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

// The archive is sound and only its text is not, so loading has begun by the time of the failure.
// Give a detail only where the message must name a place in the document; without one, just the
// kind of error is checked.
Case malformedJson(std::string name, std::string json, std::string detail = "") {
    return readFailure(
        std::move(name), [json] { return zipOf(json); }, true, MALFORMED, std::move(detail));
}

// Unlike malformedJson(), this expects a report without an activity. The detail is the whole path
// of the refused value, since the test compares it with the end of the message.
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

// The archive opens but lacks the exact entry name, which is noticed before loading is announced.
// The message must contain that name.
Case missingEntry(std::string name, std::function<std::string()> archive) {
    return {std::move(name), std::move(archive), Road::Failure, false, MISSING, "conversations.json", 0, ""};
}

// The kind, the detail and loadingStarted are not looked at on this road. Pass a noteText only
// where the content of the written note matters.
Case accepted(std::string name, std::function<std::string()> archive, std::string noteText = "",
              int loaded = 1) {
    return {std::move(name), std::move(archive), Road::Accepted, false, "", "", loaded, std::move(noteText)};
}

// keep must not exceed the present size, because resize() would then append zero bytes instead of
// cutting.
std::string truncated(std::string bytes, std::size_t keep) {
    bytes.resize(keep);
    return bytes;
}

}  // namespace

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Failure messages then show the name alone.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// The names become test names, so each must be unique and made of letters and digits. Archives are
// built by the lambdas only when called, which keeps one case's work out of the others.
std::vector<Case> cases() {
    // The lambdas below outlive this function, so they capture the string by value; a reference
    // would dangle once the table is returned.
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
                // "PK\x01\x02" opens a central directory record. Searching from the end finds the
                // record itself even if the compressed data before it should hold the same bytes.
                // The 'X' takes the place of the \x01.
                bytes[bytes.rfind("PK\x01\x02") + 2] = 'X';
                return bytes;
            },
            false, IO_ERROR),
        readFailure(
            "EntryOffsetPastTheEnd",
            [good] {
                std::string bytes = good;
                // The local header's offset is the four-byte little-endian field at byte 42 of the
                // record. The value written is 0x7fffffff, far past the end; 0xffffffff would
                // instead be the zip64 mark for an offset stored elsewhere.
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
                // The directory record and the declared size describe an entry that looks whole,
                // so the archive opens and loading starts. The compressed stream then ends
                // halfway.
                std::string deflated = ZipWriter::deflateRaw(alphaJson());
                return ZipWriter()
                    .addRaw("conversations.json", deflated.substr(0, deflated.size() / 2), 8,
                            alphaJson().size())
                    .build();
            },
            true, IO_ERROR),
        // Codes that zlib refuses and a faster inflater reads: the run refuses them with zlib.
        readFailure(
            "IncompleteLiteralCode", [] { return alphaIn(testsupport::incompleteLiteralCode()); }, true,
            IO_ERROR, "invalid literal/lengths set"),
        readFailure(
            "IncompleteDistanceCode", [] { return alphaIn(testsupport::incompleteDistanceCode()); }, true,
            IO_ERROR, "invalid distances set"),
        readFailure(
            "UnsupportedCompressionMethod",
            [] {
                // 12 is neither stored (0) nor deflated (8). The method is known from the headers,
                // so the refusal comes before loading, unlike damage inside the compressed data.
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
                     // The decoy comes first and is not JSON: a lookup by the last part of the
                     // path would pick it and fail.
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
                     // The export has its own is_archived member as well, so this object holds
                     // that name twice and must still be read, whereas a repeated node id is
                     // refused.
                     return zipOf(
                         alphaWith("\"x\": {\"a\": [1, -2.5e+3, true, false, null, \"\\u00e9\"], "
                                   "\"b\": {\"c\": {}}}, \"is_archived\": false"));
                 }),
        accepted(
            "InvalidUtf8InTheTitle",
            [] {
                std::string json = alphaJson();
                // 11 is the length of "Alpha plans", and the first match is the title. The byte
                // \xff occurs nowhere in UTF-8, and \xc3 needs a continuation byte but meets "(".
                // Each becomes one U+FFFD and the "(" is kept.
                json.replace(json.find("Alpha plans"), 11, "Alpha \xff\xc3(plans");
                return zipOf(json);
            },
            "chatGPT_conversation_title: \"Alpha \xEF\xBF\xBD\xEF\xBF\xBD(plans\"\n"),
        accepted(
            "LoneSurrogateEscapes",
            [] {
                std::string json = alphaJson();
                // The low surrogate stands before the high one, so they form no pair and each is
                // replaced by its own U+FFFD. In the opposite order they would be one valid
                // character.
                json.replace(json.find("Alpha plans"), 11, "Alpha \\udc00\\ud800plans");
                return zipOf(json);
            },
            "chatGPT_conversation_title: \"Alpha \xEF\xBF\xBD\xEF\xBF\xBDplans\"\n"),
        accepted(
            "EmptyArray", [] { return zipOf("[]"); }, "", 0),
    };
}

// The first file has Alpha's id and the time of ALPHA's last update, 1710514800, at the very path
// where Alpha's note goes. A run that wrote before it failed would therefore show up as a changed
// file.
void writeEarlierRun(const std::filesystem::path& vault) {
    testsupport::writeFile(vault / ALPHA_NOTE,
                           "---\nchatGPT_conversation_id: \"conv-a\"\nchatGPT_update_time: "
                           "2024-03-15T15:00:00Z\n---\nOld text\n");
    testsupport::writeFile(vault / "My ChatGPT Conversations.md",
                           "---\nchatGPT_conversation_index: true\n---\n# Index\n");
    testsupport::writeFile(vault / "Journal" / "Monday.md", "My own note\n");
}

}  // namespace e2e::badarchives
