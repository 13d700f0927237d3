/*
 * Builds JSON values of each kind and looks up object members. Each factory starts from a null
 * value and sets the kind and only the fields that kind uses. The other fields keep their
 * defaults, which matters because the defaulted equality compares every field, whatever the kind.
 */
#include "openai/chatgpt/types/JsonValue.hpp"

#include <utility>

namespace openai::chatgpt::types {

JsonValue JsonValue::string(std::string text) {
    JsonValue v;
    v._kind = Kind::String;
    v._text = std::move(text);
    return v;
}

JsonValue JsonValue::number(double value) {
    JsonValue v;
    v._kind = Kind::Number;
    v._number = value;
    return v;
}

JsonValue JsonValue::boolean(bool value) {
    JsonValue v;
    v._kind = Kind::Boolean;
    v._boolean = value;
    return v;
}

JsonValue JsonValue::array(std::vector<JsonValue> elements) {
    JsonValue v;
    v._kind = Kind::Array;
    v._elements = std::move(elements);
    return v;
}

JsonValue JsonValue::object(std::vector<std::string> keys, std::vector<JsonValue> elements) {
    JsonValue v;
    v._kind = Kind::Object;
    v._keys = std::move(keys);
    v._elements = std::move(elements);
    return v;
}

const JsonValue* JsonValue::find(std::string_view key) const {
    if (_kind != Kind::Object) return nullptr;
    // A linear scan: with keys {"a", "b"}, looking up "b" gives the address of _elements[1]. The
    // pointer refers into this value and must not outlive it.
    for (std::size_t i = 0; i < _keys.size(); ++i)
        if (_keys[i] == key) return &_elements[i];
    return nullptr;
}

std::string_view JsonValue::kindName(Kind kind) {
    switch (kind) {
        case Kind::Null:
            return "null";
        case Kind::String:
            return "string";
        case Kind::Number:
            return "number";
        case Kind::Boolean:
            return "boolean";
        case Kind::Array:
            return "array";
        case Kind::Object:
            return "object";
    }
    // Reached only by a value outside the enumeration.
    return "unknown";
}

}  // namespace openai::chatgpt::types
