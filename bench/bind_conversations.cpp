// Binds a generated conversations.json of realistic shape (about 110 MB) and prints MB/s.
//
//   bind_conversations [megabytes]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "openai/chatgpt/types/ConversationsReader.hpp"
#include "util/ByteSource.hpp"

namespace {

using openai::chatgpt::types::Conversation;

// Hands out the text in pieces of at most 64 KiB, as an inflating archive stream does.
class MemorySource : public util::ByteSource {
public:
    // Keeps a view, not a copy, so the text must outlive the source.
    explicit MemorySource(std::string_view text) : _text(text) {}
    std::size_t read(char* buffer, std::size_t size) override {
        // The smallest of the caller's buffer, the text that is left and the piece limit. _pos
        // never passes the end, so the subtraction cannot wrap, and once the text is used up the
        // count is 0.
        std::size_t count = std::min({size, _text.size() - _pos, std::size_t{64 * 1024}});
        std::memcpy(buffer, _text.data() + _pos, count);
        _pos += count;
        return count;
    }

private:
    std::string_view _text;
    std::size_t _pos = 0;
};

// Appends JSON text straight to one growing string, without a tree of values in between. The
// methods share one random engine with a fixed seed, so adding or removing a single draw changes
// everything generated after it.
class Generator {
public:
    std::string document(std::size_t targetBytes) {
        std::string out;
        // The size is checked only between conversations, so the last one runs past the target;
        // the extra 1 MiB gives it room without moving the whole string.
        out.reserve(targetBytes + (1 << 20));
        out += '[';
        bool first = true;
        // With a target of 0 or 1 the opening bracket is already enough and the result is an empty
        // array.
        while (out.size() < targetBytes) {
            if (!first) out += ',';
            first = false;
            conversation(out);
        }
        out += ']';
        return out;
    }

    // Counts what message() writes; the root and system nodes that conversation() writes by itself
    // are not included.
    std::size_t messages = 0;

private:
    std::mt19937_64 _random{20240929};

    // Gives 0 to n - 1; n must not be 0. The slight bias of the remainder does not matter for test
    // data.
    std::size_t pick(std::size_t n) { return static_cast<std::size_t>(_random() % n); }

    std::string uuid() {
        static const char* hex = "0123456789abcdef";
        // Starts as 36 dashes; the loop overwrites all but the four separator places, which leaves
        // groups of 8, 4, 4, 4 and 12 hex digits.
        std::string id(36, '-');
        for (std::size_t i = 0; i < id.size(); ++i)
            if (i != 8 && i != 13 && i != 18 && i != 23) id[i] = hex[pick(16)];
        return id;
    }

    // Moves the caller's clock forward by 1 to 90.999 seconds before printing it, so successive
    // messages get rising times. A draw of 2500, for example, adds 3.5 seconds.
    std::string time(double& clock) {
        clock += 1 + static_cast<double>(pick(90000)) / 1000.0;
        char text[32];
        std::snprintf(text, sizeof text, "%.6f", clock);
        return text;
    }

    // Markdown-like prose as the export escapes it: line breaks, quotes, some \u escapes and
    // some raw UTF-8.
    void prose(std::string& out, std::size_t length) {
        // The words go into a JSON string as they are, so quotes and backslashes carry their JSON
        // escape already: the doubled backslash here becomes a single one in the document. A new
        // word must be escaped the same way.
        static const std::vector<std::string_view> words = {"the",
                                                            "model",
                                                            "returns",
                                                            "a",
                                                            "value",
                                                            "when",
                                                            "function",
                                                            "data",
                                                            "export",
                                                            "note",
                                                            "vault",
                                                            "because",
                                                            "however",
                                                            "example",
                                                            "consider",
                                                            "following",
                                                            "approach",
                                                            "string",
                                                            "performance",
                                                            "memory",
                                                            "request",
                                                            "response",
                                                            "markdown",
                                                            "heading",
                                                            "list",
                                                            "table",
                                                            "caf\xC3\xA9",
                                                            "na\xC3\xAFve",
                                                            "\xE4\xB8\xAD\xE6\x96\x87",
                                                            "\xF0\x9F\x98\x80",
                                                            "don\\u2019t",
                                                            "it\\u2019s",
                                                            "\\\"quoted\\\"",
                                                            "x = f(y)",
                                                            "1.5",
                                                            "2024"};
        // out already holds other text, so the length is measured from here. It counts escaped
        // bytes and can be overshot by the last piece added.
        std::size_t start = out.size();
        std::size_t sinceBreak = 0;
        while (out.size() - start < length) {
            // The limit is drawn anew for each word, so a break becomes likelier as the paragraph
            // grows: impossible up to 60, an even chance at 160, certain from 260.
            if (sinceBreak > 60 + pick(200)) {
                // Writes the two-character escape, since a raw line break is not allowed inside a
                // JSON string. About one break in three starts a list item.
                out += pick(3) == 0 ? "\\n\\n- " : "\\n\\n";
                sinceBreak = 0;
            }
            std::string_view word = words[pick(words.size())];
            out += word;
            out += pick(12) == 0 ? ". " : " ";
            sinceBreak += word.size() + 1;
        }
    }

    // Appends one entry of the mapping, keyed by its id. The caller supplies the links to both
    // neighbours; an empty child marks the end of the chain.
    void message(std::string& out, const std::string& id, const std::string& parent, const std::string& child,
                 const char* role, double& clock) {
        ++messages;
        out += "\"" + id + "\":{\"id\":\"" + id + "\",\"message\":{\"id\":\"" + id +
               "\",\"author\":{\"role\":\"";
        out += role;
        out += "\",\"name\":null,\"metadata\":{}},\"create_time\":" + time(clock) +
               ",\"update_time\":null,\"content\":";
        bool user = std::strcmp(role, "user") == 0;
        // The role is tested first, so user messages make no draw here. About one assistant
        // message in ten becomes a created image.
        if (!user && pick(10) == 0) {
            out +=
                "{\"content_type\":\"multimodal_text\",\"parts\":[{\"content_type\":\"image_asset_pointer\","
                "\"asset_pointer\":\"file-service://file-" +
                uuid().substr(0, 24) + "\",\"size_bytes\":" + std::to_string(100000 + pick(900000)) +
                ",\"width\":1024,\"height\":1024,\"fovea\":null,\"metadata\":{\"dalle\":{\"gen_id\":\"" +
                uuid().substr(0, 16) + "\",\"prompt\":\"";
            // prose() adds no quotes: the string is opened just before the call and closed just
            // after it.
            prose(out, 300);
            // The brackets close from the inside out: the dalle object, then metadata and the
            // image part, then, after an empty text part, the parts array and the content.
            out += "\",\"seed\":" + std::to_string(pick(1u << 31)) +
                   ",\"serialization_title\":\"DALL-E generation metadata\"},\"gizmo\":null,"
                   "\"emu_omit_glimpse_image\":null,\"sanitized\":true}},\"\"]}";
        } else {
            out += "{\"content_type\":\"text\",\"parts\":[\"";
            // Asks for 80 to 479 bytes from the user and 400 to 3399 from the assistant, so
            // replies make up most of the document.
            prose(out, user ? 80 + pick(400) : 400 + pick(3000));
            out += "\"]}";
        }
        out += ",\"status\":\"finished_successfully\",\"end_turn\":";
        out += user ? "null" : "true";
        out += ",\"weight\":1.0,\"metadata\":{";
        if (user) {
            out += "\"request_id\":\"" + uuid().substr(0, 16) +
                   "\",\"message_source\":null,\"timestamp_\":\"absolute\",\"message_type\":null,"
                   "\"selected_github_repos\":[],\"serialization_metadata\":{\"custom_symbol_offsets\":[]}";
        } else {
            // The parent id is written here as well as in the node below, so both places must get
            // the same value.
            out +=
                "\"citations\":[],\"content_references\":[],\"message_type\":null,\"model_slug\":\"gpt-4o\","
                "\"default_model_slug\":\"gpt-4o\",\"requested_model_slug\":\"gpt-4o\",\"pad\":"
                "\"AAAAAAAAAAAA\","
                "\"parent_id\":\"" +
                parent +
                "\",\"finish_details\":{\"type\":\"stop\",\"stop_tokens\":[200002]},"
                "\"is_complete\":true,\"request_id\":\"" +
                uuid().substr(0, 16) + "\",\"timestamp_\":\"absolute\"";
        }
        out += "},\"recipient\":\"all\",\"channel\":null},\"parent\":\"" + parent + "\",\"children\":[";
        if (!child.empty()) out += "\"" + child + "\"";
        out += "]}";
    }

    // Builds a single unbranched chain: a root without a message, a hidden system message, then
    // user and assistant in turn.
    void conversation(std::string& out) {
        double clock = 1.69e9 + static_cast<double>(pick(50000000));
        double created = clock;
        std::size_t count = 2 + pick(40);
        std::vector<std::string> ids;
        // All ids are drawn before any node is written, because a node names its child before that
        // child exists. The two extra ids belong to the root and the system message.
        for (std::size_t i = 0; i < count + 2; ++i) ids.push_back(uuid());
        std::string mapping = "{\"" + ids[0] + "\":{\"id\":\"" + ids[0] +
                              "\",\"message\":null,\"parent\":null,"
                              "\"children\":[\"" +
                              ids[1] + "\"]},";
        mapping += "\"" + ids[1] + "\":{\"id\":\"" + ids[1] + "\",\"message\":{\"id\":\"" + ids[1] +
                   "\",\"author\":{\"role\":\"system\",\"name\":null,\"metadata\":{}},\"create_time\":null,"
                   "\"update_time\":null,\"content\":{\"content_type\":\"text\",\"parts\":[\"\"]},"
                   "\"status\":\"finished_successfully\",\"end_turn\":true,\"weight\":0.0,\"metadata\":"
                   "{\"is_visually_hidden_from_conversation\":true},\"recipient\":\"all\",\"channel\":null},"
                   "\"parent\":\"" +
                   ids[0] + "\",\"children\":[\"" + ids[2] + "\"]}";
        for (std::size_t i = 2; i < count + 2; ++i) {
            mapping += ',';
            // The last node has no successor, and reading one would run past the vector. With a
            // count of 2 there are ids 0 to 3, so node 3 gets an empty child.
            std::string child = i + 1 < count + 2 ? ids[i + 1] : std::string();
            // Messages start at index 2, so even indexes give the user the first word. The shared
            // clock carries on from one message to the next.
            message(mapping, ids[i], ids[i - 1], child, i % 2 == 0 ? "user" : "assistant", clock);
        }
        // The mapping is built apart from out because update_time stands before it in the text,
        // yet is known only after the last message has moved the clock.
        mapping += '}';
        out += "{\"title\":\"";
        prose(out, 10 + pick(40));
        // current_node names the end of the chain, from which the parent links lead back to the
        // root. The root's id also serves as the conversation id.
        out += "\",\"create_time\":" + std::to_string(created) + ",\"update_time\":" + std::to_string(clock) +
               ",\"mapping\":" + mapping + ",\"moderation_results\":[],\"current_node\":\"" + ids.back() +
               "\",\"plugin_ids\":null,\"conversation_id\":\"" + ids[0] +
               "\",\"conversation_template_id\":null,\"gizmo_id\":null,\"gizmo_type\":null,\"is_archived\":" +
               (pick(20) == 0 ? "true" : "false") +
               ",\"is_starred\":null,\"safe_urls\":[],\"blocked_urls\":[],\"default_model_slug\":\"gpt-4o\","
               "\"conversation_origin\":null,\"voice\":null,\"async_status\":null,\"disabled_tool_ids\":[],"
               "\"is_do_not_remember\":false,\"memory_scope\":\"global_enabled\",\"sugar_item_id\":null,"
               "\"id\":\"" +
               ids[0] + "\"}";
    }
};

}  // namespace

int main(int argc, char** argv) {
    // Megabytes here are millions of bytes. Text that is not a number reads as 0, which gives an
    // empty array.
    std::size_t megabytes = argc > 1 ? static_cast<std::size_t>(std::atol(argv[1])) : 110;
    Generator generator;
    std::string document = generator.document(megabytes * 1000 * 1000);
    // The rate is based on the real length, which is usually a little over the size asked for.
    double mb = static_cast<double>(document.size()) / 1e6;
    std::printf("document: %.1f MB, %zu messages\n", mb, generator.messages);

    double best = 0;
    for (int run = 1; run <= 3; ++run) {
        // A source only moves forward, so each run needs a new one; the text itself is shared.
        MemorySource source(document);
        auto start = std::chrono::steady_clock::now();
        std::vector<Conversation> conversations = openai::chatgpt::types::readConversations(source);
        // The clock is read while the result is still alive, so freeing the conversations is not
        // part of the time.
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        double rate = mb / seconds;
        // The fastest run is the one least disturbed by other work on the machine.
        best = std::max(best, rate);
        std::printf("run %d: %zu conversations in %.3f s, %.0f MB/s\n", run, conversations.size(), seconds,
                    rate);
    }
    std::printf("best: %.0f MB/s\n", best);
    return 0;
}
