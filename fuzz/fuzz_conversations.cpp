// The binding of "conversations.json" on arbitrary bytes, read through a byte source in small
// chunks. It returns records or refuses with one of its two failures, nothing else; RapidJSON
// is the reference for what is strict JSON and for the values bound.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include "FuzzCheck.hpp"
#include "JsonDepth.hpp"
#include "openai/chatgpt/types/ConversationsReader.hpp"
#include "util/Exceptions.hpp"

namespace {

using namespace openai::chatgpt::types;
using fuzz::require;

constexpr unsigned RAPIDJSON_FLAGS = rapidjson::kParseIterativeFlag | rapidjson::kParseStopWhenDoneFlag |
                                     rapidjson::kParseNumbersAsStringsFlag;
constexpr std::size_t MAX_DEPTH = 255;

// Hands out the bytes a few at a time, so that every value sometimes straddles two reads.
class ChunkedSource : public util::ByteSource {
public:
    ChunkedSource(std::string_view bytes, std::size_t chunk) : _bytes(bytes), _chunk(chunk) {}
    std::size_t read(char* buffer, std::size_t size) override {
        std::size_t n = std::min({size, _chunk, _bytes.size()});
        std::memcpy(buffer, _bytes.data(), n);
        _bytes.remove_prefix(n);
        return n;
    }

private:
    std::string_view _bytes;
    std::size_t _chunk;
};

struct StrictVerdict {
    bool wellFormed = false;
    bool undecided = false;  // RapidJSON refuses some strict JSON that we accept
    bool rootIsArray = false;
    std::size_t depth = 0;
};

std::size_t firstSignificant(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    return i;
}

StrictVerdict strictVerdict(std::string_view text) {
    StrictVerdict verdict;
    rapidjson::MemoryStream stream(text.data(), text.size());
    rapidjson::Reader reader;
    fuzz::DepthHandler handler;
    rapidjson::ParseResult result = reader.Parse<RAPIDJSON_FLAGS>(stream, handler);
    // RapidJSON takes a zero byte for the end of the text.
    bool zeroInside = text.find('\0') != std::string_view::npos && result.Offset() >= text.find('\0');
    // It also refuses numbers beyond the range of doubles, even when it keeps them as text.
    verdict.undecided = result.Code() == rapidjson::kParseErrorStringUnicodeSurrogateInvalid ||
                        result.Code() == rapidjson::kParseErrorNumberTooBig || zeroInside;
    verdict.wellFormed = !result.IsError();
    std::size_t start = firstSignificant(text);
    verdict.rootIsArray = start < text.size() && text[start] == '[';
    verdict.depth = handler.deepest;
    return verdict;
}

bool endsWith(std::string_view s, std::string_view end) {
    return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// The value of the last member of that name, as the binding takes it: later members win.
const rapidjson::Value* lastMember(const rapidjson::Value& object, std::string_view name) {
    const rapidjson::Value* found = nullptr;
    for (const auto& member : object.GetObject()) {
        if (std::string_view(member.name.GetString(), member.name.GetStringLength()) == name)
            found = &member.value;
    }
    return found;
}

std::optional<std::string> textOf(const rapidjson::Value* value) {
    if (value == nullptr || value->IsNull()) return std::nullopt;
    return std::string(value->GetString(), value->GetStringLength());
}

void compareConversation(const rapidjson::Value& object, const Conversation& bound) {
    require(bound.title == textOf(lastMember(object, "title")), "the title is bound");
    require(bound.conversation_id == textOf(lastMember(object, "conversation_id")), "the id is bound");
    require(bound.current_node == textOf(lastMember(object, "current_node")), "the current node is bound");
    const rapidjson::Value* archived = lastMember(object, "is_archived");
    require(bound.is_archived == (archived != nullptr && archived->GetBool()), "is_archived is bound");
    require(bound.create_time.has_value() == (lastMember(object, "create_time") != nullptr &&
                                              !lastMember(object, "create_time")->IsNull()),
            "create_time is bound");

    const rapidjson::Value* mapping = lastMember(object, "mapping");
    require(bound.mapping.has_value() == (mapping != nullptr && !mapping->IsNull()), "the mapping is bound");
    if (!bound.mapping) return;
    std::vector<std::pair<std::string, const rapidjson::Value*>> nodes;
    for (const auto& member : mapping->GetObject()) {
        std::string id(member.name.GetString(), member.name.GetStringLength());
        auto same =
            std::find_if(nodes.begin(), nodes.end(), [&](const auto& node) { return node.first == id; });
        if (same == nodes.end()) nodes.emplace_back(id, &member.value);
        else same->second = &member.value;  // allowed only after a null
    }
    require(bound.mapping->size() == nodes.size(), "every node id is bound once");
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const auto& [id, entry] = (*bound.mapping)[i];
        require(id == nodes[i].first, "node ids keep the order of the document");
        require(entry.has_value() == !nodes[i].second->IsNull(), "a null node stays empty");
        if (entry)
            require(entry->parent == textOf(lastMember(*nodes[i].second, "parent")), "the parent is bound");
    }
}

// The bound records against RapidJSON's own reading of the same document.
void compareWithReference(std::string_view text, const std::vector<Conversation>& conversations) {
    rapidjson::Document document;
    document.Parse<RAPIDJSON_FLAGS>(text.data(), text.size());
    require(!document.HasParseError() && document.IsArray(), "the reference reads the document");
    std::size_t next = 0;
    for (const auto& element : document.GetArray()) {
        if (element.IsNull()) continue;  // dropped
        require(next < conversations.size(), "every conversation object is bound");
        compareConversation(element, conversations[next++]);
    }
    require(next == conversations.size(), "no conversation is made up");
}

// The derived views must cope with every tree that binds, cycles and dangling ids included.
void useViews(std::vector<Conversation>& conversations) {
    for (const Conversation& c : conversations) {
        std::vector<Message> branch = c.messages();
        require(branch.size() <= (c.mapping ? c.mapping->size() : 0), "a branch visits each node once");
        // Text parts after a number, a message without content and the like are our own
        // failures, which end the run with an error report.
        for (const Message& m : branch) {
            try {
                (void)m.text();
            } catch (const util::Error&) {
            }
            try {
                (void)m.messageType().toString();
            } catch (const util::Error&) {
            }
            try {
                if (m.content) (void)m.content->multiModalParts();
            } catch (const util::Error&) {
            }
            try {
                (void)m.created();
            } catch (const util::Error&) {
            }
        }
        (void)c.displayTitle();
        (void)c.url();
    }
    for (std::size_t i = 0; i + 1 < conversations.size(); ++i) {
        int forward = conversations[i].compareTo(conversations[i + 1]);
        int backward = conversations[i + 1].compareTo(conversations[i]);
        require((forward > 0) - (forward < 0) == -((backward > 0) - (backward < 0)),
                "the order is antisymmetric");
    }
    std::stable_sort(conversations.begin(), conversations.end(),
                     [](const Conversation& a, const Conversation& b) { return a.compareTo(b) < 0; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::size_t chunks[] = {1, 3, 7, 4096};
    ChunkedSource source(text, chunks[size % 4]);
    StrictVerdict strict = strictVerdict(text);
    bool acceptable = strict.wellFormed && strict.rootIsArray && strict.depth <= MAX_DEPTH;

    std::vector<Conversation> conversations;
    try {
        conversations = readConversations(source);
    } catch (const MalformedJsonError& e) {
        // Times that are not finite are the one malformed text that RapidJSON cannot see.
        bool time = endsWith(e.path(), "create_time") || endsWith(e.path(), "update_time");
        require(strict.undecided || !strict.wellFormed || time,
                "only text that is not strict JSON is malformed");
        return 0;
    } catch (const JsonBindingError&) {
        return 0;
    } catch (...) {
        require(false, "the binding fails only with its two failures");
    }
    require(strict.undecided || acceptable, "only a strict JSON array within the nesting limit binds");
    // Escapes of lone surrogates give U+FFFD here and other bytes there.
    bool surrogates =
        text.find("\\ud") != std::string_view::npos || text.find("\\uD") != std::string_view::npos;
    if (acceptable && fuzz::isValidUtf8(text) && !surrogates) {
        compareWithReference(text, conversations);
    }
    useViews(conversations);
    return 0;
}
