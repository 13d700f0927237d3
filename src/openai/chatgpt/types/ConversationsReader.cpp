/*
 * Binds the JSON text of an export to Conversation records as the tokenizer reads it, without
 * first building a tree of the document. Each binding method looks at the kind of the next value
 * and then reads, skips or refuses it, so the tokenizer stands just past the value when the method
 * returns. A null empties an optional field, and unknown members are skipped. Whole documents and
 * single elements go through the same binding code.
 */
#include "openai/chatgpt/types/ConversationsReader.hpp"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <string_view>
#include <unordered_map>

#include "openai/chatgpt/types/JsonTokenizer.hpp"
#include "util/Text.hpp"

namespace openai::chatgpt::types {

namespace {

using Kind = JsonTokenizer::Kind;
using namespace std::string_view_literals;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A time given as text: a decimal floating-point number with blanks around it allowed.
// NaN and Infinity read as numbers, though not finite ones.
std::optional<double> parseDecimal(std::string_view text) {
    std::string_view s = util::text::trim(text);
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    std::string_view unsigned_ = s.substr(i);
    // These words are recognised so that time() can refuse them as not finite, rather than as text
    // that is no number.
    if (unsigned_ == "NaN") return std::numeric_limits<double>::quiet_NaN();
    if (unsigned_ == "Infinity")
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    // Counts the digits on both sides of the point: "5." and ".5" pass, while "." and an empty
    // text do not.
    std::size_t digits = 0;
    while (i < s.size() && isDigit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exponentDigits = 0;
        while (i < s.size() && isDigit(s[i])) ++i, ++exponentDigits;
        if (exponentDigits == 0) return std::nullopt;
    }
    if (i != s.size()) return std::nullopt;
    // std::from_chars takes no leading plus sign, though it takes a minus. The text has at least
    // one digit here, so front() is valid.
    if (s.front() == '+') s.remove_prefix(1);
    return JsonTokenizer::toDouble(s);
}

// Finds a key among the keys bound so far: by a plain scan while they are few, by a hash
// map once there are many (a conversation's tree can have thousands of nodes).
class KeyIndex {
public:
    static constexpr std::size_t NOT_FOUND = static_cast<std::size_t>(-1);

    // keyAt(i) gives the i-th of the count keys bound so far. Calls on one index must pass the
    // same growing list, since the map remembers earlier keys.
    template <class KeyAt>
    std::size_t find(const std::string& key, std::size_t count, KeyAt keyAt) {
        if (count <= SCAN_LIMIT) {
            for (std::size_t i = 0; i < count; ++i)
                if (keyAt(i) == key) return i;
            return NOT_FOUND;
        }
        // Adds just the keys bound since the map was last used. This needs keys that are distinct
        // and never removed, so that the map's size is the index of the first key not yet in it.
        // The first look with 17 keys adds indexes 0 to 16, and one with 18 adds index 17.
        for (std::size_t i = _map.size(); i < count; ++i) _map.emplace(keyAt(i), i);
        auto it = _map.find(key);
        return it == _map.end() ? NOT_FOUND : it->second;
    }

private:
    static constexpr std::size_t SCAN_LIMIT = 16;
    std::unordered_map<std::string, std::size_t> _map;
};

// Holds a method for each kind of record. Those run by record() start inside an object whose
// opening brace has been read, and end when nextMember() has read the closing one.
class Binder {
public:
    explicit Binder(JsonTokenizer& tokenizer) : _t(tokenizer) {}

    // Stops after the closing bracket of the array; what follows it is not looked at.
    void document(const std::function<void(Conversation&&)>& each) {
        Kind kind = _t.peek();
        if (kind != Kind::Array) refuse("an array", kind);
        _t.beginArray();
        while (_t.nextElement()) {
            std::optional<Conversation> conversation = element();
            if (conversation) each(std::move(*conversation));
        }
    }

    // The element that comes next; none for null, which is dropped.
    std::optional<Conversation> element() {
        if (!opens(Kind::Object, "an object")) return std::nullopt;
        std::optional<Conversation> bound;
        conversation(bound.emplace());
        return bound;
    }

private:
    [[noreturn]] void refuse(std::string_view expected, Kind found) {
        // Text that is not even a number is malformed before it is of the wrong kind.
        if (found == Kind::Number) _t.readNumberText(_scratch);
        _t.failBinding(fmt::format("Expected {} but found {}", expected, JsonTokenizer::kindName(found)));
    }

    // Whether a value of the wanted kind comes next. A null stands for an absent value and
    // is read; any other kind is refused.
    bool opens(Kind wanted, std::string_view expected) {
        Kind kind = _t.peek();
        if (kind == Kind::Null) {
            _t.readNull();
            return false;
        }
        if (kind != wanted) refuse(expected, kind);
        return true;
    }

    // As above; a null also empties the field.
    template <class Field>
    bool opens(std::optional<Field>& field, Kind wanted, std::string_view expected) {
        if (opens(wanted, expected)) return true;
        field.reset();
        return false;
    }

    // A number is kept as it is written, so 1.50 becomes "1.50". When a member is repeated the
    // last value wins, since the tokenizer clears the string before filling it and a null empties
    // the field.
    void text(std::optional<std::string>& field) {
        Kind kind = _t.peek();
        if (kind == Kind::String) {
            if (!field) field.emplace();
            _t.readString(*field);
        } else if (kind == Kind::Number) {
            if (!field) field.emplace();
            _t.readNumberText(*field);
        } else if (kind == Kind::Null) {
            _t.readNull();
            field.reset();
        } else {
            refuse("a string or a number", kind);
        }
    }

    void time(std::optional<double>& field) {
        Kind kind = _t.peek();
        if (kind == Kind::Null) {
            _t.readNull();
            field.reset();
            return;
        }
        if (kind == Kind::Number) {
            // The number is read as text first so that the message can show it as written: 1e999
            // follows the grammar but becomes infinity and is refused.
            _t.readNumberText(_scratch);
            double value = JsonTokenizer::toDouble(_scratch);
            if (!std::isfinite(value)) _t.failMalformed(fmt::format("time value {} is not finite", _scratch));
            field = value;
            return;
        }
        if (kind != Kind::String) refuse("a number or a string", kind);
        _t.readString(_scratch);
        std::optional<double> value = parseDecimal(_scratch);
        if (!value) _t.failBinding(fmt::format("Expected a number but found the text \"{}\"", _scratch));
        if (!std::isfinite(*value))
            _t.failMalformed(fmt::format("time value \"{}\" is not finite", _scratch));
        field = *value;
    }

    // An object bound to a fresh record, or null.
    template <class Record, class Bind>
    void record(std::optional<Record>& field, Bind bind) {
        if (!opens(field, Kind::Object, "an object")) return;
        // Replaces a record left by an earlier member of the same name, so the fields of the two
        // do not mix.
        field.emplace();
        _t.beginObject();
        bind(*field);
    }

    // Returns false without touching the value when the key is not a time; the caller must then
    // read or skip it.
    bool timestamped(Timestamped& record, const std::string& key) {
        if (key == "create_time"sv) {
            time(record.create_time);
        } else if (key == "update_time"sv) {
            time(record.update_time);
        } else {
            return false;
        }
        return true;
    }

    void conversation(Conversation& c) {
        // Enters the object itself, unlike the methods run by record(), because element() has only
        // looked at the brace.
        _t.beginObject();
        while (_t.nextMember()) {
            const std::string& key = _t.key();
            if (key == "title"sv) {
                text(c.title);
            } else if (key == "mapping"sv) {
                record(c.mapping, [this](Mapping& m) { mapping(m); });
            } else if (key == "current_node"sv) {
                text(c.current_node);
            } else if (key == "conversation_id"sv) {
                text(c.conversation_id);
            } else if (key == "is_archived"sv) {
                // The field is a plain bool with no empty state, so null is refused here, as are 0
                // and "true".
                Kind kind = _t.peek();
                if (kind != Kind::True && kind != Kind::False) refuse("true or false", kind);
                c.is_archived = _t.readBoolean();
            } else if (!timestamped(c, key)) {
                _t.skipValue();
            }
        }
    }

    // Entered already.
    void mapping(Mapping& m) {
        KeyIndex index;
        while (_t.nextMember()) {
            const std::string& id = _t.key();
            std::size_t slot =
                index.find(id, m.size(), [&m](std::size_t i) -> const std::string& { return m[i].first; });
            // The slot is made before its value is read, so a null node keeps its place in the
            // order. An id may come again only while its slot is null: {"a": null, "a": {}} fills
            // the slot, but after {"a": {}} a second "a" is refused, even with null.
            if (slot == KeyIndex::NOT_FOUND) {
                m.emplace_back(id, std::nullopt);
                slot = m.size() - 1;
            } else if (m[slot].second) {
                _t.failBinding(fmt::format("Repeated node id \"{}\"", id));
            }
            record(m[slot].second, [this](MappingEntry& e) { mappingEntry(e); });
        }
    }

    void mappingEntry(MappingEntry& e) {
        while (_t.nextMember()) {
            const std::string& key = _t.key();
            if (key == "message"sv) {
                record(e.message, [this](Message& m) { message(m); });
            } else if (key == "parent"sv) {
                text(e.parent);
            } else if (key == "children"sv) {
                children(e.children);
            } else if (key == "id"sv) {
                text(e.id);
            } else {
                _t.skipValue();
            }
        }
    }

    void children(std::optional<std::vector<std::optional<std::string>>>& field) {
        if (!opens(field, Kind::Array, "an array")) return;
        auto& ids = field.emplace();
        _t.beginArray();
        while (_t.nextElement()) {
            Kind element = _t.peek();
            if (element == Kind::Null) {
                _t.readNull();
                // Null children stay in the list as empty entries, so positions match the
                // document.
                ids.emplace_back();
            } else if (element == Kind::String) {
                _t.readString(ids.emplace_back().emplace());
            } else if (element == Kind::Number) {
                _t.readNumberText(ids.emplace_back().emplace());
            } else {
                refuse("a string or a number", element);
            }
        }
    }

    void message(Message& m) {
        while (_t.nextMember()) {
            const std::string& key = _t.key();
            if (key == "id"sv) {
                text(m.id);
            } else if (key == "author"sv) {
                record(m.author, [this](Author& a) { author(a); });
            } else if (key == "content"sv) {
                record(m.content, [this](Content& c) { content(c); });
            } else if (key == "metadata"sv) {
                record(m.metadata, [this](Message::Metadata& d) { metadata(d); });
            } else if (key == "recipient"sv) {
                text(m.recipient);
            } else if (key == "conversationId"sv) {
                // Only this camel-case name is bound in a message; a conversation_id there is
                // skipped.
                text(m.conversationId);
            } else if (!timestamped(m, key)) {
                _t.skipValue();
            }
        }
    }

    void author(Author& a) {
        while (_t.nextMember()) {
            const std::string& key = _t.key();
            if (key == "role"sv) {
                text(a.role);
            } else if (key == "name"sv) {
                text(a.name);
            } else {
                _t.skipValue();
            }
        }
    }

    void metadata(Message::Metadata& d) {
        while (_t.nextMember()) {
            if (_t.key() == "model_slug"sv) text(d.model_slug);
            else _t.skipValue();
        }
    }

    void content(Content& c) {
        while (_t.nextMember()) {
            const std::string& key = _t.key();
            if (key == "content_type"sv) {
                text(c.content_type);
            } else if (key == "parts"sv) {
                parts(c.parts);
            } else if (key == "text"sv) {
                text(c.text);
            } else if (key == "status"sv) {
                text(c.status);
            } else if (key == "language"sv) {
                text(c.language);
            } else if (key == "url"sv) {
                text(c.url);
            } else if (key == "domain"sv) {
                text(c.domain);
            } else if (key == "title"sv) {
                text(c.title);
            } else if (key == "result"sv) {
                text(c.result);
            } else if (key == "summary"sv) {
                text(c.summary);
            } else {
                _t.skipValue();
            }
        }
    }

    void parts(std::optional<std::vector<JsonValue>>& field) {
        if (!opens(field, Kind::Array, "an array")) return;
        auto& elements = field.emplace();
        _t.beginArray();
        while (_t.nextElement()) elements.push_back(value());
    }

    // Goes one call deeper for each nested array or object, so the tokenizer's limit on nesting
    // also bounds the recursion.
    JsonValue value() {
        switch (_t.peek()) {
            case Kind::String: {
                std::string s;
                _t.readString(s);
                return JsonValue::string(std::move(s));
            }
            case Kind::Number:
                return JsonValue::number(_t.readNumber());
            case Kind::True:
            case Kind::False:
                return JsonValue::boolean(_t.readBoolean());
            case Kind::Null:
                _t.readNull();
                return JsonValue();
            case Kind::Array: {
                std::vector<JsonValue> elements;
                _t.beginArray();
                while (_t.nextElement()) elements.push_back(value());
                return JsonValue::array(std::move(elements));
            }
            case Kind::Object:
                // Left for the code below the switch; the other kinds have returned by then.
                break;
        }
        // keys[i] belongs to values[i]. Members keep their document order, and a repeated key
        // follows the same rule as a repeated node id.
        std::vector<std::string> keys;
        std::vector<JsonValue> values;
        KeyIndex index;
        _t.beginObject();
        while (_t.nextMember()) {
            const std::string& key = _t.key();
            std::size_t slot = index.find(key, keys.size(),
                                          [&keys](std::size_t i) -> const std::string& { return keys[i]; });
            if (slot == KeyIndex::NOT_FOUND) {
                keys.push_back(key);
                values.push_back(value());
            } else if (values[slot].isNull()) {
                values[slot] = value();
            } else {
                _t.failBinding(fmt::format("Repeated key \"{}\"", key));
            }
        }
        return JsonValue::object(std::move(keys), std::move(values));
    }

    JsonTokenizer& _t;
    // Holds the text of a time or a refused number for a moment, and is reused to save
    // allocations; each use overwrites it.
    std::string _scratch;
};

}  // namespace

std::vector<Conversation> readConversations(util::ByteSource& in) {
    std::vector<Conversation> conversations;
    readConversations(in, [&conversations](Conversation&& c) { conversations.push_back(std::move(c)); });
    return conversations;
}

// Conversations are handed on before the rest is read, so when a later one fails, the earlier ones
// have already reached the callback.
void readConversations(util::ByteSource& in, const std::function<void(Conversation&&)>& each) {
    JsonTokenizer tokenizer(in);
    Binder(tokenizer).document(each);
}

// The tokenizer starts as if inside the array at this index, so the path of a failure in element 3
// starts with $[3].
std::optional<Conversation> readConversationElement(std::string_view element, std::size_t index) {
    JsonTokenizer tokenizer(element, index);
    std::optional<Conversation> conversation = Binder(tokenizer).element();
    // Besides its one value the text may hold only white space: "{} 1" is refused.
    if (!tokenizer.atEnd()) tokenizer.failMalformed("text after the element");
    return conversation;
}

std::vector<Conversation> readConversations(std::istream& in) {
    // The source lives only for this call, which is enough because the whole result is built
    // before it returns.
    util::IStreamByteSource source(in);
    return readConversations(source);
}

}  // namespace openai::chatgpt::types
