#pragma once

#include <string_view>

#include "openai/chatgpt/types/Author.hpp"
#include "openai/chatgpt/types/Content.hpp"
#include "openai/chatgpt/types/Message.hpp"

// The comparisons from which acceptance tests and ignore rules are built. Each needs the
// record it looks at and raises util::MissingValueError when the message lacks it.
namespace scrollwick::rendering {

enum class Role { User, Assistant, System, Tool };

const openai::chatgpt::types::Author& authorOf(const openai::chatgpt::types::Message& message);
const openai::chatgpt::types::Content& contentOf(const openai::chatgpt::types::Message& message);

// Ignoring letter case; an absent role is no role.
bool roleIs(const openai::chatgpt::types::Message& message, Role role);
// Exact; an absent content type matches none.
bool contentTypeIs(const openai::chatgpt::types::Message& message, std::string_view contentType);
// The author's name, exact; an absent name matches none.
bool nameIs(const openai::chatgpt::types::Message& message, std::string_view name);
// Ignoring letter case; an absent recipient matches none.
bool recipientIs(const openai::chatgpt::types::Message& message, std::string_view recipient);

}  // namespace scrollwick::rendering
