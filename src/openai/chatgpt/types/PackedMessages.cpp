/*
 * Turns messages into a compact string of bytes and reads them back. One template, messageFields,
 * walks the fields of a message and hands them to a Packer or an Unpacker, whose call operators
 * write or read the same layout. The bytes name neither fields nor a version: position alone gives
 * them meaning, so both classes must change together. Optional values start with a presence byte,
 * texts and lists with a length.
 */
#include "openai/chatgpt/types/PackedMessages.hpp"

#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace openai::chatgpt::types {

namespace {

// Every field of a message, in one list for packing and unpacking alike.
template <class M, class Io>
void messageFields(M& m, Io& io) {
    // The order of these calls is the layout. A field missing from the list is not packed and
    // comes back empty.
    io(m.create_time);
    io(m.update_time);
    io(m.id);
    // The nested list runs only for a record that is present; when unpacking, it fills the record
    // just emplaced.
    io(m.author, [&io](auto& a) {
        io(a.role);
        io(a.name);
    });
    io(m.content, [&io](auto& c) {
        io(c.content_type);
        io(c.parts);
        io(c.status);
        io(c.language);
        io(c.text);
        io(c.url);
        io(c.domain);
        io(c.title);
        io(c.result);
        io(c.summary);
    });
    io(m.metadata, [&io](auto& d) { io(d.model_slug); });
    io(m.recipient);
    io(m.conversationId);
}

class Packer {
public:
    explicit Packer(std::string& out) : _out(out) {}

    // Writes seven bits a byte, lowest first, with the top bit set on all but the last: 300
    // becomes 0xAC 0x02, and a size below 128 takes one byte.
    void size(std::size_t n) {
        while (n >= 0x80) {
            _out.push_back(static_cast<char>((n & 0x7f) | 0x80));
            n >>= 7;
        }
        _out.push_back(static_cast<char>(n));
    }
    void text(const std::string& s) {
        size(s.size());
        _out.append(s);
    }
    // Copies the double as it lies in memory, so every bit comes back, negative zero included. The
    // byte order is the machine's own.
    void number(double value) {
        char bytes[sizeof value];
        std::memcpy(bytes, &value, sizeof value);
        _out.append(bytes, sizeof value);
    }
    void flag(bool present) { _out.push_back(present ? '\1' : '\0'); }

    // The presence byte keeps an empty string apart from an absent one: 0x01 0x00 against 0x00.
    void operator()(const std::optional<std::string>& s) {
        flag(s.has_value());
        if (s) text(*s);
    }
    void operator()(const std::optional<double>& d) {
        flag(d.has_value());
        if (d) number(*d);
    }
    void operator()(const std::optional<std::vector<JsonValue>>& values) {
        flag(values.has_value());
        if (!values) return;
        size(values->size());
        for (const JsonValue& v : *values) value(v);
    }
    template <class Record, class Fields>
    void operator()(const std::optional<Record>& record, Fields fields) {
        flag(record.has_value());
        if (record) fields(*record);
    }

    void value(const JsonValue& v) {
        // The kind goes first because the reader picks its branch by it; the numeric values of
        // Kind are thus part of the layout.
        _out.push_back(static_cast<char>(v.kind()));
        switch (v.kind()) {
            case JsonValue::Kind::Null:
                break;
            case JsonValue::Kind::String:
                text(v.asString());
                break;
            case JsonValue::Kind::Number:
                number(v.asNumber());
                break;
            case JsonValue::Kind::Boolean:
                flag(v.asBoolean());
                break;
            case JsonValue::Kind::Array:
                size(v.elements().size());
                for (const JsonValue& e : v.elements()) value(e);
                break;
            case JsonValue::Kind::Object:
                size(v.elements().size());
                for (std::size_t i = 0; i < v.elements().size(); ++i) {
                    // Keys and elements are parallel lists; each key is written just before its
                    // value, which keeps the order of the members.
                    text(v.keys()[i]);
                    value(v.elements()[i]);
                }
                break;
        }
    }

private:
    std::string& _out;
};

// Reads from a view, so the caller's bytes must outlive it. _at never passes _in.size(), which the
// subtractions for the remaining length rely on.
class Unpacker {
public:
    explicit Unpacker(std::string_view in) : _in(in) {}

    bool done() const { return _at == _in.size(); }

    std::size_t size() {
        std::size_t n = 0;
        for (unsigned shift = 0;; shift += 7) {
            // Ten bytes, with shifts 0 to 63, are the most that a 64-bit size needs; an eleventh
            // would shift by 70, which is undefined.
            if (shift > 63) corrupt();
            const auto byte = static_cast<unsigned char>(next());
            n |= static_cast<std::size_t>(byte & 0x7f) << shift;
            if ((byte & 0x80) == 0) return n;
        }
    }
    std::string text() {
        const std::size_t n = size();
        // Compared with the bytes left, since _at + n could wrap round for a huge n.
        if (n > _in.size() - _at) corrupt();
        std::string s(_in.substr(_at, n));
        _at += n;
        return s;
    }
    double number() {
        double value;
        if (_in.size() - _at < sizeof value) corrupt();
        // The number may start at any offset, so it is copied out rather than read through a
        // double pointer, which could be misaligned.
        std::memcpy(&value, _in.data() + _at, sizeof value);
        _at += sizeof value;
        return value;
    }
    bool flag() {
        const char c = next();
        if (c != '\0' && c != '\1') corrupt();
        return c == '\1';
    }

    // An absent value leaves the target untouched, so the target must start out empty; unpack()
    // passes newly built messages.
    void operator()(std::optional<std::string>& s) {
        if (flag()) s = text();
    }
    void operator()(std::optional<double>& d) {
        if (flag()) d = number();
    }
    void operator()(std::optional<std::vector<JsonValue>>& values) {
        if (!flag()) return;
        auto& list = values.emplace();
        const std::size_t n = size();
        list.reserve(n);
        for (std::size_t i = 0; i < n; ++i) list.push_back(value());
    }
    template <class Record, class Fields>
    void operator()(std::optional<Record>& record, Fields fields) {
        if (flag()) fields(record.emplace());
    }

    JsonValue value() {
        switch (static_cast<JsonValue::Kind>(next())) {
            case JsonValue::Kind::Null:
                return JsonValue();
            case JsonValue::Kind::String:
                return JsonValue::string(text());
            case JsonValue::Kind::Number:
                return JsonValue::number(number());
            case JsonValue::Kind::Boolean:
                return JsonValue::boolean(flag());
            case JsonValue::Kind::Array: {
                std::vector<JsonValue> elements(size());
                for (JsonValue& e : elements) e = value();
                return JsonValue::array(std::move(elements));
            }
            case JsonValue::Kind::Object: {
                const std::size_t n = size();
                std::vector<std::string> keys;
                std::vector<JsonValue> elements;
                keys.reserve(n);
                elements.reserve(n);
                for (std::size_t i = 0; i < n; ++i) {
                    // Two statements, because the key must be read before its value, and the
                    // arguments of a single call have no fixed order.
                    keys.push_back(text());
                    elements.push_back(value());
                }
                return JsonValue::object(std::move(keys), std::move(elements));
            }
        }
        // Reached when the kind byte matches no case above.
        corrupt();
    }

private:
    char next() {
        if (_at >= _in.size()) corrupt();
        return _in[_at++];
    }
    [[noreturn]] static void corrupt() { throw std::invalid_argument("not a text of packed messages"); }

    std::string_view _in;
    std::size_t _at = 0;
};

}  // namespace

std::string PackedMessages::pack(const std::vector<const Message*>& messages) {
    std::string out;
    Packer packer(out);
    // The count leads, so that unpack() can size its list first; an empty list packs to a single
    // zero byte.
    packer.size(messages.size());
    for (const Message* m : messages) messageFields(*m, packer);
    // Kept for the whole run: the growth reserve would cost a third more.
    out.shrink_to_fit();
    return out;
}

std::vector<Message> PackedMessages::unpack(std::string_view packed) {
    Unpacker unpacker(packed);
    std::vector<Message> messages(unpacker.size());
    for (Message& m : messages) messageFields(m, unpacker);
    if (!unpacker.done()) throw std::invalid_argument("not a text of packed messages");
    return messages;
}

}  // namespace openai::chatgpt::types
