#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace openai::chatgpt::types {

// One JSON value as bound into a content part: null, a string, a 64-bit floating-point
// number (integers too), a boolean, a list, or an object whose members keep their order.
class JsonValue {
public:
    enum class Kind { Null, String, Number, Boolean, Array, Object };

    JsonValue() = default;
    static JsonValue string(std::string text);
    static JsonValue number(double value);
    static JsonValue boolean(bool value);
    static JsonValue array(std::vector<JsonValue> elements);
    // keys[i] names elements[i]; keys are unique.
    static JsonValue object(std::vector<std::string> keys, std::vector<JsonValue> elements);

    Kind kind() const { return _kind; }
    bool isNull() const { return _kind == Kind::Null; }
    bool isString() const { return _kind == Kind::String; }
    bool isNumber() const { return _kind == Kind::Number; }
    bool isBoolean() const { return _kind == Kind::Boolean; }
    bool isArray() const { return _kind == Kind::Array; }
    bool isObject() const { return _kind == Kind::Object; }

    // Valid only for the matching kind.
    const std::string& asString() const { return _text; }
    double asNumber() const { return _number; }
    bool asBoolean() const { return _boolean; }
    // The elements of an array, or the member values of an object.
    const std::vector<JsonValue>& elements() const { return _elements; }
    // The member names of an object, in document order.
    const std::vector<std::string>& keys() const { return _keys; }

    // The member of an object under the key, or nullptr when the key is missing or this
    // is not an object. A member whose value is null is returned as a null value.
    const JsonValue* find(std::string_view key) const;

    // "null", "string", "number", "boolean", "array" or "object".
    static std::string_view kindName(Kind kind);

    bool operator==(const JsonValue&) const = default;

private:
    Kind _kind = Kind::Null;
    std::string _text;
    double _number = 0;
    bool _boolean = false;
    std::vector<JsonValue> _elements;
    std::vector<std::string> _keys;
};

}  // namespace openai::chatgpt::types
