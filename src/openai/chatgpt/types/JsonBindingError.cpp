/*
 * Builds the error's message from a problem and a JSON path, and keeps the path.
 */
#include "openai/chatgpt/types/JsonBindingError.hpp"

#include <fmt/format.h>

namespace openai::chatgpt::types {

JsonBindingError::JsonBindingError(const std::string& problem, const std::string& path)
    : util::Error(fmt::format("{} at {}", problem, path)), _path(path) {}

}  // namespace openai::chatgpt::types
