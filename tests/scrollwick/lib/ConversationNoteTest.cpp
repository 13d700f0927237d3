// The layout of a conversation note, from front matter to footer, as whole runs write it.

#include <gtest/gtest.h>

#include <string>

#include "RunFixture.hpp"
#include "obsidian/Note.hpp"

namespace {

using namespace runfixture;

// The narrow no-break space between the time and AM or PM. An ordinary blank in an expected text
// would look much the same and still fail the comparison.
const std::string NNBSP = "\u202F";
const std::string FOOTER =
    "*This conversation was converted to markdown by [Scrollwick](https://www.example.org/scrollwick).*\n";

TEST(ConversationNote, WorkedExampleIsReproducedLineForLine) {
    Workspace ws;
    ConversationSpec trip;
    trip.id = "abc-123";
    trip.title = "Trip ideas";
    // The offset of epoch() defaults to minus four hours, so 14:03:05 here is the 14:03:05-04:00
    // of the front matter and the 2:03:05 PM EDT of the headings.
    trip.created = epoch(2024, 3, 15, 14, 3, 5);
    trip.updated = epoch(2024, 3, 16, 9, 10, 0);
    // The system message must not show up in the note. The user message bears the creation time,
    // and the expected front matter has no line for a first message time; the answer came 15
    // seconds later and gives the line for the last one.
    trip.messages = {
        msg("system", "You are ChatGPT.", std::nullopt),
        msg("user", "Any ideas for a weekend trip?\nSomewhere warm.", epoch(2024, 3, 15, 14, 3, 5)),
        msg("assistant", "# Options\nThe coast, or the hills.", epoch(2024, 3, 15, 14, 3, 20)),
    };
    ws.run({trip});

    // Three "../" in the index link climb out of 2024/03/2024-03-15 to the top of the vault. The
    // answer's "# Options" is expected one level lower, as "## Options", since the first level
    // belongs to the speakers, and the user's lines are quoted with "> ".
    EXPECT_EQ(ws.read("2024/03/2024-03-15/Trip ideas.md"),
              "---\n"
              "chatGPT_conversation_id: \"abc-123\"\n"
              "chatGPT_conversation_title: \"Trip ideas\"\n"
              "chatGPT_is_archived: false\n"
              "chatGPT_create_time: 2024-03-15T14:03:05-04:00\n"
              "chatGPT_update_time: 2024-03-16T09:10:00-04:00\n"
              "chatGPT_converted_time: 2024-10-01T08:30:12.345678-04:00\n"
              "chatGPT_last_message_time: 2024-03-15T14:03:20-04:00\n"
              "chatGPT_dates:\n"
              "  - 2024-03-15\n"
              "  - 2024-03-16\n"
              "tags: chatGPT_conversation\n"
              "---\n"
              "*Chat started March 15, 2024, 2:03:05" +
                  NNBSP +
                  "PM EDT*\n"
                  "***View or continue on the web: [Trip ideas](https://chatgpt.com/c/abc-123)***\n"
                  "*[Conversation Index](../../../My%20ChatGPT%20Conversations.md)*\n"
                  "\n"
                  "---\n"
                  "# You\n"
                  "*March 15, 2024, 2:03:05" +
                  NNBSP +
                  "PM EDT*\n"
                  "\n"
                  "> Any ideas for a weekend trip?\n"
                  "> Somewhere warm.\n"
                  "\n"
                  "---\n"
                  "# ChatGPT\n"
                  "*March 15, 2024, 2:03:20" +
                  NNBSP +
                  "PM EDT*\n"
                  "\n"
                  "## Options\n"
                  "The coast, or the hills.\n"
                  "\n"
                  "---\n" +
                  FOOTER);
}

// The part of a note after its index link line.
std::string bodyOf(const std::string& note) {
    // The marker ends with the line break of the link line, so a body starts with the empty line
    // after it, which is why the expected bodies begin with "\n---\n". The note must contain that
    // line.
    const std::string marker = "My%20ChatGPT%20Conversations.md)*\n";
    return note.substr(note.find(marker) + marker.size());
}

// The opening "---" has no line break before it, so the search finds the closing one. Adding 5,
// the length of "\n---\n", keeps that closing line in the result.
std::string frontMatterOf(const std::string& note) { return note.substr(0, note.find("\n---\n") + 5); }

// A tool message that also has a name and the recipient "all"; the case that uses it expects a
// "Reasoning..." line with the text quoted below.
MessageSpec reasoning(std::string text, double created) {
    MessageSpec m = msg("tool", std::move(text), created);
    m.name = "a8km123";
    m.recipient = "all";
    return m;
}

// One row of the table: the messages put into the conversation and what bodyOf() must then return.
// The name is printed when the row fails.
struct BodyCase {
    const char* name;
    std::vector<MessageSpec> messages;
    std::string body;
};

TEST(ConversationNote, MessagesAreGroupedUnderSpeakerHeadings) {
    const double t = epoch(2024, 5, 1, 10, 0, 0);
    // Time lines for t and for t + 5. Having two shows which message gave a group its time: the
    // first one shown, so after the left-out orphan at t the group of "kept" has the later line.
    const std::string at = "*May 1, 2024, 10:00:00" + NNBSP + "AM EDT*\n\n";
    const std::string at5 = "*May 1, 2024, 10:00:05" + NNBSP + "AM EDT*\n\n";
    const BodyCase cases[] = {
        {"no messages", {}, "\n---\n" + FOOTER},
        {"only system and blank messages",
         {msg("system", "rules", t), msg("user", " \n\t", t + 5)},
         "\n---\n" + FOOTER},
        {"one speaker twice: one heading, one empty line between",
         {msg("user", "first", t), msg("user", "second", t + 5)},
         "\n---\n# You\n" + at + "> first\n\n> second\n\n---\n" + FOOTER},
        {"a skipped message does not split a group",
         {msg("user", "first", t), msg("system", "hidden", t + 1), msg("user", "second", t + 5)},
         "\n---\n# You\n" + at + "> first\n\n> second\n\n---\n" + FOOTER},
        {"a group without a time has no time line",
         {msg("user", "untimed", std::nullopt), msg("assistant", "reply", t + 5)},
         "\n---\n# You\n> untimed\n\n---\n# ChatGPT\n" + at5 + "reply\n\n---\n" + FOOTER},
        {"assistant and tool speak as one",
         {msg("assistant", "thinking aloud", t), reasoning("step one", t + 5)},
         "\n---\n# ChatGPT\n" + at + "thinking aloud\n\n\U0001F914 *Reasoning...*\n> step one\n\n---\n" +
             FOOTER},
        {"a message without an author is left out",
         {msg("", "orphan", t), msg("user", "kept", t + 5)},
         "\n---\n# You\n" + at5 + "> kept\n\n---\n" + FOOTER},
        {"an unknown role is shown as such",
         {msg("User", "capital", t)},
         "\n---\n# Unknown role: User\n" + at + "> capital\n\n---\n" + FOOTER},
    };
    for (const BodyCase& c : cases) {
        // Each case needs a vault of its own. Id, title and update time are the same in all of
        // them, so in a shared vault the note of the case before would count as up to date and
        // stay as it was.
        Workspace ws;
        ConversationSpec spec = simpleConversation("id-1", "Body", t, t + 60);
        spec.messages = c.messages;
        ws.run({spec});
        EXPECT_EQ(bodyOf(ws.read("2024/05/2024-05-01/Body.md")), c.body) << c.name;
    }
}

TEST(ConversationNote, FrontMatterTimesAndDates) {
    Workspace ws;
    ConversationSpec none =
        simpleConversation("none", "No messages", epoch(2024, 5, 1, 22, 0, 0), epoch(2024, 5, 1, 23, 0, 0));
    // With no messages there are no message times, so the front matter has neither a first nor a
    // last message time, and the dates come from creation and update alone. Both fall on May 1,
    // which is listed once.
    none.messages = {};
    // 22:00 in New York is already the next day in UTC: the local date is listed.
    ConversationSpec hidden =
        simpleConversation("hidden", "Hidden only", epoch(2024, 5, 1, 22, 0, 0), epoch(2024, 5, 3, 8, 0, 0));
    // A system message is not shown in the body, yet its time counts here: it becomes the first
    // message time and adds May 2 between the creation on May 1 and the update on May 3. It is the
    // one message time there is, and no line for a last one is expected.
    hidden.messages = {msg("system", "a", epoch(2024, 5, 2, 7, 0, 0)), msg("user", "", std::nullopt)};
    ws.run({none, hidden});

    EXPECT_EQ(frontMatterOf(ws.read("2024/05/2024-05-01/No messages.md")),
              "---\n"
              "chatGPT_conversation_id: \"none\"\n"
              "chatGPT_conversation_title: \"No messages\"\n"
              "chatGPT_is_archived: false\n"
              "chatGPT_create_time: 2024-05-01T22:00:00-04:00\n"
              "chatGPT_update_time: 2024-05-01T23:00:00-04:00\n"
              "chatGPT_converted_time: 2024-10-01T08:30:12.345678-04:00\n"
              "chatGPT_dates:\n"
              "  - 2024-05-01\n"
              "tags: chatGPT_conversation\n"
              "---\n");
    EXPECT_EQ(frontMatterOf(ws.read("2024/05/2024-05-01/Hidden only.md")),
              "---\n"
              "chatGPT_conversation_id: \"hidden\"\n"
              "chatGPT_conversation_title: \"Hidden only\"\n"
              "chatGPT_is_archived: false\n"
              "chatGPT_create_time: 2024-05-01T22:00:00-04:00\n"
              "chatGPT_update_time: 2024-05-03T08:00:00-04:00\n"
              "chatGPT_converted_time: 2024-10-01T08:30:12.345678-04:00\n"
              "chatGPT_first_message_time: 2024-05-02T07:00:00-04:00\n"
              "chatGPT_dates:\n"
              "  - 2024-05-01\n"
              "  - 2024-05-02\n"
              "  - 2024-05-03\n"
              "tags: chatGPT_conversation\n"
              "---\n");
}

TEST(ConversationNote, TitlesAreEscapedInFrontMatterAndDebracketedInLinks) {
    Workspace ws;
    // The title is Say "hi" [to] C:\Temp, with characters that the file name, the front matter and
    // the link text each treat in their own way.
    const std::string title = "Say \"hi\" [to] C:\\Temp";
    ConversationSpec spec =
        simpleConversation("q-1", title, epoch(2024, 5, 1, 10, 0, 0), epoch(2024, 5, 1, 11, 0, 0));
    spec.archived = true;
    ws.run({spec});

    // The file name loses the quotes and brackets, and ":\" becomes " - ".
    const fs::path path = ws.vault() / "2024/05/2024-05-01/Say hi to C - Temp.md";
    const std::string note = testsupport::readFile(path);
    // Inside the quoted YAML value the quotes and the backslash are escaped, while the brackets
    // can stay.
    EXPECT_NE(note.find("chatGPT_conversation_title: \"Say \\\"hi\\\" [to] C:\\\\Temp\"\n"),
              std::string::npos);
    EXPECT_NE(note.find("chatGPT_is_archived: true\n"), std::string::npos);
    // Brackets would interfere with the link's own, so "[to]" becomes "(to)"; quotes and the
    // backslash stay as they are in the link text.
    EXPECT_NE(
        note.find(
            "AM EDT*\n"
            "*This conversation is archived on ChatGPT.* \U0001F4E6\n"
            "***View or continue on the web: [Say \"hi\" (to) C:\\Temp](https://chatgpt.com/c/q-1)***\n"),
        std::string::npos)
        << note;
    // Reading the value back must undo the escapes and give the very title that went in.
    EXPECT_EQ(obsidian::Note(path).yamlString("chatGPT_conversation_title"), title);
}

TEST(ConversationNote, LinksEncodeBlanksAndTurnBackslashesOnly) {
    // In the target the blank becomes %20 and the backslash a slash, while parentheses, "#", "%"
    // and "é" pass through unchanged. In the text only the brackets change, so the emphasis marks
    // survive.
    EXPECT_EQ(Scrollwick::markdownLink("a [b] *c*", std::string("x y\\z(1)#%é")),
              "[a (b) *c*](x%20y/z(1)#%é)");
    EXPECT_EQ(Scrollwick::markdownLink("Index", fs::path("../My ChatGPT Conversations.md")),
              "[Index](../My%20ChatGPT%20Conversations.md)");
}

TEST(ConversationNote, LinksToNamesThatAreNotUtf8AreUtf8) {
    // The byte FF alone is not valid UTF-8. In the text it turns into the replacement character,
    // EF BF BD, but in the target it is written as %FF, so the link still names the exact bytes of
    // the file.
    EXPECT_EQ(Scrollwick::markdownLink("T0 [\xFF]", fs::path("Old \xFE/T0-\xFF.md")),
              "[T0 (\xEF\xBF\xBD)](Old%20%FE/T0-%FF.md)");
}

TEST(ConversationNote, RelativePathsAgreeWithTakingBothPathsApart) {
    // Pairs on which simply cutting off a common beginning could go wrong. "/v/Indexed/a.md"
    // starts with the text "/v/Index" but does not lie below it: the answer is "../Indexed/a.md".
    // Others have doubled or trailing slashes, dots, or two equal paths.
    const std::pair<const char*, const char*> cases[] = {
        {"/v/Index", "/v/Index/2024/03/a.md"},
        {"/v/Index", "/v/2024/03/a.md"},
        {"/v/Index", "/v/Indexed/a.md"},
        {"/v/Index/", "/v/Index/a.md"},
        {"/v/Index", "/v/Index//a.md"},
        {"/v/Index", "/v/Index/./a.md"},
        {"/v/Index", "/v/Index/x/../a.md"},
        {"/v/./Index", "/v/./Index/a.md"},
        {"/v/Index", "/v/Index"},
        {"/", "/a.md"},
        {"/v/Index", "/v/Index/a.md/"},
        {"/v/Index", "/w/a.md"},
    };
    for (const auto& [from, to] : cases) {
        // An empty result means that there is no relative path; relativePath() must then give the
        // target itself.
        const fs::path expected = fs::path(to).lexically_relative(from);
        // Comparing native() compares the text. Two paths compared with == are equal even if one
        // has a doubled slash.
        EXPECT_EQ(Scrollwick::relativePath(from, to).native(),
                  (expected.empty() ? fs::path(to) : expected).native())
            << from << " " << to;
    }
}

TEST(ConversationNote, ConversationsWithoutTimesAreStillWritten) {
    Workspace ws;
    ConversationSpec updatedOnly = simpleConversation("u-1", "Updated only", 0, epoch(2024, 6, 2, 9, 0, 0));
    // simpleConversation() takes plain numbers, so a missing time is passed as 0 and then reset; a
    // 0 left in place would be a real time, the epoch.
    updatedOnly.created.reset();
    ConversationSpec timeless = simpleConversation("t-1", "Timeless", 0, 0);
    timeless.created.reset();
    timeless.updated.reset();
    testing::internal::CaptureStderr();
    ws.run({updatedOnly, timeless});
    const std::string err = testing::internal::GetCapturedStderr();

    // Without creation times they come first, by title.
    EXPECT_EQ(err, "Null created: t-1\nNull updated: t-1\nNull created: u-1\n");
    // With no creation time, the update time chooses the folder.
    const std::string note = ws.read("2024/06/2024-06-02/Updated only.md");
    EXPECT_EQ(note.find("chatGPT_create_time"), std::string::npos);
    EXPECT_EQ(note.find("Chat started"), std::string::npos);
    // Without the "Chat started" line, the web link follows the front matter directly.
    EXPECT_NE(note.find("tags: chatGPT_conversation\n---\n***View or continue on the web: "),
              std::string::npos);
    // The folder for undated notes is one level deep, so the index link climbs once instead of
    // three times.
    EXPECT_NE(ws.read("undated/Timeless.md").find("[Conversation Index](../My%20ChatGPT%20Conversations.md)"),
              std::string::npos);
}

}  // namespace
