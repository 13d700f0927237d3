/*
 * Tests conversations either bound from small JSON texts or filled in directly. The first group
 * checks how the shown branch is collected by walking from the current node up the parents, and
 * where that walk stops. The others cover the title and address shown for a conversation, the sort
 * order, and the conversion of fractional seconds to instants with its range limits.
 */
#include "openai/chatgpt/types/Conversation.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "BindTestSupport.hpp"
#include "util/Exceptions.hpp"
#include "util/Product.hpp"

namespace openai::chatgpt::types {
namespace {

// A conversation with the given mapping members and current node, bound from JSON.
Conversation tree(const std::string& members, const std::string& current = "") {
    // Ids and members are pasted in without escaping, so they must be plain text. An empty current
    // leaves the current_node member out altogether.
    std::string json = "[{\"mapping\":{" + members + "}";
    if (!current.empty()) json += ",\"current_node\":\"" + current + "\"";
    // at(0) throws if nothing was bound, instead of reading past the end.
    return bindtest::bindJson(json + "}]").at(0);
}

// A node whose message has the node's id.
std::string node(const std::string& id, const std::string& parent) {
    // An empty parent becomes JSON null, which makes the node a root.
    std::string parentJson = parent.empty() ? "null" : "\"" + parent + "\"";
    return "\"" + id + "\":{\"parent\":" + parentJson + ",\"message\":{\"id\":\"" + id + "\"}}";
}

std::vector<std::string> ids(const std::vector<Message>& messages) {
    std::vector<std::string> list;
    // A message without an id shows up as "?" instead of vanishing from the list.
    for (const Message& m : messages) list.push_back(m.id.value_or("?"));
    return list;
}

using Ids = std::vector<std::string>;

// From c2 the walk goes to b2, a and root, and the result is turned round to start at the root.
// The sibling b1 is left out, and root adds nothing because its message is null. Without a current
// node there is no branch.
TEST(ConversationTest, MessagesFollowTheShownBranchFromTheRoot) {
    const std::string branches = "\"root\":{\"parent\":null,\"message\":null}," + node("a", "root") + "," +
                                 node("b1", "a") + "," + node("b2", "a") + "," + node("c2", "b2");
    EXPECT_EQ(ids(tree(branches, "c2").messages()), (Ids{"a", "b2", "c2"}));
    EXPECT_EQ(ids(tree(branches, "b1").messages()), (Ids{"a", "b1"}));
    EXPECT_EQ(ids(tree(branches, "root").messages()), Ids{});
    EXPECT_TRUE(tree(branches).messages().empty());
}

TEST(ConversationTest, MessagesStopWhereTheChainBreaks) {
    // A cycle stops before the repeated node.
    EXPECT_EQ(ids(tree(node("a", "b") + "," + node("b", "a"), "a").messages()), (Ids{"b", "a"}));
    // A node that is its own parent is still listed once.
    EXPECT_EQ(ids(tree(node("a", "a"), "a").messages()), (Ids{"a"}));
    // A parent or current node that names no entry, or a null entry, ends the branch.
    EXPECT_EQ(ids(tree(node("a", "missing"), "a").messages()), (Ids{"a"}));
    EXPECT_EQ(ids(tree("\"gone\":null," + node("a", "gone"), "a").messages()), (Ids{"a"}));
    EXPECT_TRUE(tree(node("a", ""), "nowhere").messages().empty());
    EXPECT_TRUE(tree("\"a\":null", "a").messages().empty());
    // A conversation without any mapping gives an empty list too, although it names a current
    // node.
    EXPECT_TRUE(bindtest::bindJson("[{\"current_node\":\"a\"}]")[0].messages().empty());
}

// Changing a message or clearing the returned list must leave the conversation as it was; the
// second call still yields one message without a conversation id.
TEST(ConversationTest, MessagesAreANewListOnEveryCall) {
    Conversation c = tree(node("a", ""), "a");
    std::vector<Message> first = c.messages();
    first[0].setConversationId("changed");
    first.clear();
    ASSERT_EQ(c.messages().size(), 1u);
    EXPECT_FALSE(c.messages()[0].conversationId);
}

// A missing or blank title, or "New Chat" in any letter case, becomes "New Chat" followed by the
// id, with "null" for a missing id. Other titles are trimmed of blanks and control characters at
// both ends.
TEST(ConversationTest, DisplayTitle) {
    struct Case {
        std::optional<std::string> title;
        std::optional<std::string> id;
        std::string expected;
    };
    const Case cases[] = {
        {std::nullopt, "abc", "New Chat abc"},
        {"", "abc", "New Chat abc"},
        {" \t ", "abc", "New Chat abc"},
        {"NEW CHAT", "abc", "New Chat abc"},
        {"new chat", "abc", "New Chat abc"},
        // The untrimmed title is what matches "New Chat".
        {" New Chat ", "abc", "New Chat"},
        {"\x01  Plans\x1F\n", "abc", "Plans"},
        {std::nullopt, std::nullopt, "New Chat null"},
    };
    for (const Case& c : cases) {
        Conversation conversation;
        conversation.title = c.title;
        conversation.conversation_id = c.id;
        EXPECT_EQ(conversation.displayTitle(), c.expected) << c.title.value_or("(none)");
    }
}

TEST(ConversationTest, Url) {
    Conversation c;
    // A missing id is written as the text "null" and does not fail.
    EXPECT_EQ(c.url(), std::string(util::product::CONVERSATION_URL_PREFIX) + "null");
    c.conversation_id = "abc";
    EXPECT_EQ(c.url(), std::string(util::product::CONVERSATION_URL_PREFIX) + "abc");
}

Conversation made(std::optional<double> created, std::optional<std::string> title,
                  std::optional<std::string> id) {
    Conversation c;
    c.create_time = created;
    c.title = std::move(title);
    c.conversation_id = std::move(id);
    return c;
}

// The tests rely on the sign of a comparison, not its size: 7 becomes 1 and -3 becomes -1.
int sign(int n) { return (n > 0) - (n < 0); }

// Equal ids decide first, and two missing ids count as equal. Then come the creation time in whole
// seconds, the title and the id. 100.2 and 100.9 are both second 100, so title "b" against "a"
// gives 1. The emoji sorts first because its leading UTF-16 unit D83D is below E000, although its
// UTF-8 bytes are higher.
TEST(ConversationTest, CompareToOrdersByCreationSecondTitleAndId) {
    struct Case {
        Conversation a;
        Conversation b;
        int expected;
    };
    const Case cases[] = {
        // The same id is equal whatever else differs.
        {made(1, "a", "x"), made(99, "b", "x"), 0},
        {made(std::nullopt, std::nullopt, std::nullopt), made(5, "t", std::nullopt), 0},
        {made(100, "z", "1"), made(101, "a", "2"), -1},
        {made(100.2, "b", "1"), made(100.9, "a", "2"), 1},
        {made(100.2, "a", "2"), made(100.9, "a", "1"), 1},
        {made(-0.5, "a", "1"), made(0.7, "b", "2"), -1},
        // Text order by UTF-16 code units: capitals first, emoji below U+E000.
        {made(1, "Z", "1"), made(1, "a", "2"), -1},
        {made(1, "\xF0\x9F\x98\x80", "1"), made(1, "\xEE\x80\x80", "2"), -1},
        {made(1, "ab", "1"), made(1, "abc", "2"), -1},
        // Missing creation times first; missing titles and ids as the empty text.
        {made(std::nullopt, "z", "1"), made(-1e9, "a", "2"), -1},
        {made(std::nullopt, "b", "1"), made(std::nullopt, "a", "2"), 1},
        {made(1, std::nullopt, "2"), made(1, "", "1"), 1},
        {made(1, "t", std::nullopt), made(1, "t", "a"), -1},
        // Times beyond the range of instants still order.
        {made(1e300, "a", "1"), made(1, "a", "2"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a.title.value_or("(none)") + " vs " + c.b.title.value_or("(none)"));
        EXPECT_EQ(sign(c.a.compareTo(c.b)), c.expected);
        // The swapped comparison must give the opposite sign, as a sort needs a consistent order.
        EXPECT_EQ(sign(c.b.compareTo(c.a)), -c.expected);
    }
}

// Truncation goes toward zero, so -1.5 gives -1 where rounding down would give -2. The last two
// values are the outermost doubles still in range: near 3.2e16 neighbouring doubles are 4 apart.
TEST(TimestampedTest, InstantsDropTheFractionTowardZero) {
    struct Case {
        double time;
        long long seconds;
    };
    const Case cases[] = {{12.9, 12},
                          {12.1, 12},
                          {-0.5, 0},
                          {-1.5, -1},
                          {1695326273.968528, 1695326273},
                          {31556889864403196.0, 31556889864403196LL},
                          {-31557014167219200.0, -31557014167219200LL}};
    for (const Case& c : cases) {
        Timestamped t;
        t.create_time = c.time;
        t.update_time = c.time;
        EXPECT_EQ(t.created()->time_since_epoch().count(), c.seconds) << c.time;
        EXPECT_EQ(t.updated()->time_since_epoch().count(), c.seconds) << c.time;
    }
    // A missing time gives no instant, not the epoch.
    EXPECT_FALSE(Timestamped().created());
    EXPECT_FALSE(Timestamped().updated());
}

// The first two values are the next doubles beyond the limits accepted above, 4 seconds further
// out. Storing such a time succeeds; the error comes when the instant is asked for.
TEST(TimestampedTest, InstantsBeyondTheRangeFail) {
    for (double time : {31556889864403200.0, -31557014167219204.0, 1e300, -1e300}) {
        Timestamped t;
        t.update_time = time;
        try {
            t.updated();
            ADD_FAILURE() << "accepted " << time;
        } catch (const util::RangeError& e) {
            EXPECT_STREQ(e.what(), "Instant exceeds minimum or maximum instant");
        }
    }
}

}  // namespace
}  // namespace openai::chatgpt::types
