#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace openai::chatgpt::types {

struct Message;

// The kind of a message: author role, author name and content type, each possibly empty.
class MessageType {
public:
    MessageType(std::optional<std::string> authorRole, std::optional<std::string> authorRawName,
                std::optional<std::string> contentType);
    // Throws util::MissingValueError when the message has no author or no content.
    explicit MessageType(const Message& message);

    const std::optional<std::string>& authorRole() const { return _authorRole; }
    const std::optional<std::string>& authorRawName() const { return _authorRawName; }
    const std::optional<std::string>& contentType() const { return _contentType; }

    bool operator==(const MessageType&) const = default;
    // 31 * (31 * a + b) + c over the components' hashes, an empty one counting 0.
    std::size_t hashCode() const;
    // "role:name:type", an empty component printed as null.
    std::string toString() const;

private:
    std::optional<std::string> _authorRole;
    std::optional<std::string> _authorRawName;
    std::optional<std::string> _contentType;
};

}  // namespace openai::chatgpt::types

template <>
struct std::hash<openai::chatgpt::types::MessageType> {
    std::size_t operator()(const openai::chatgpt::types::MessageType& t) const noexcept {
        return t.hashCode();
    }
};
