/*
 * Finds the shown branch of a conversation's node tree and derives its title, web address and sort
 * order. The branch is followed from the current node up through the parents and then turned
 * round, so that it starts at the root; messages() copies what branch() points to. Absent strings
 * count as empty in comparisons, while titles and addresses write an absent id as "null".
 */
#include "openai/chatgpt/types/Conversation.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>

#include "util/Product.hpp"
#include "util/Text.hpp"

namespace openai::chatgpt::types {

namespace {
constexpr std::string_view NEW_CHAT = "New Chat";

std::string_view orEmpty(const std::optional<std::string>& s) { return s ? std::string_view(*s) : ""; }
}  // namespace

std::vector<Message> Conversation::messages() const {
    std::vector<Message> messages;
    for (const Message* message : branch()) messages.push_back(*message);
    return messages;
}

std::vector<const Message*> Conversation::branch() const {
    std::vector<const Message*> branch;
    if (!current_node || !mapping) return branch;
    // The keys are views of the ids in the mapping, so they hold only because the mapping is not
    // changed here.
    std::unordered_map<std::string_view, std::size_t> slots;
    slots.reserve(mapping->size());
    for (std::size_t i = 0; i < mapping->size(); ++i) slots.emplace((*mapping)[i].first, i);
    std::vector<bool> visited(mapping->size(), false);
    const std::string* id = &*current_node;
    for (;;) {
        auto it = slots.find(*id);
        // A node that is missing, null or seen before ends the branch.
        if (it == slots.end() || visited[it->second]) break;
        visited[it->second] = true;
        const std::optional<MappingEntry>& entry = (*mapping)[it->second].second;
        if (!entry) break;
        // A node without a message is passed over, but its parent is still followed.
        if (entry->message) branch.push_back(&*entry->message);
        if (!entry->parent) break;
        id = &*entry->parent;
    }
    std::reverse(branch.begin(), branch.end());
    return branch;
}

std::string Conversation::displayTitle() const {
    std::string_view trimmed = util::text::trim(orEmpty(title));
    // A blank title, or "new chat" in any case, says nothing, so the id is added to tell such
    // conversations apart.
    if (trimmed.empty() || util::text::equalsIgnoreCase(orEmpty(title), NEW_CHAT))
        return std::string(NEW_CHAT) + " " + conversation_id.value_or("null");
    return std::string(trimmed);
}

std::string Conversation::url() const {
    return std::string(util::product::CONVERSATION_URL_PREFIX) + conversation_id.value_or("null");
}

int Conversation::compareTo(const Conversation& other) const {
    // Two conversations that both lack an id compare equal here, whatever their times and titles.
    if (orEmpty(conversation_id) == orEmpty(other.conversation_id)) return 0;
    // Whole seconds, as the instants would give, without failing on times beyond their range;
    // a conversation without a creation time comes first.
    if (create_time.has_value() != other.create_time.has_value()) return create_time ? 1 : -1;
    if (create_time) {
        // Times 10.2 and 10.9 both become 10, so the title decides between them.
        double mine = std::trunc(*create_time);
        double theirs = std::trunc(*other.create_time);
        if (mine != theirs) return mine < theirs ? -1 : 1;
    }
    int byTitle = util::text::compareUtf16(orEmpty(title), orEmpty(other.title));
    if (byTitle != 0) return byTitle;
    return util::text::compareUtf16(orEmpty(conversation_id), orEmpty(other.conversation_id));
}

}  // namespace openai::chatgpt::types
