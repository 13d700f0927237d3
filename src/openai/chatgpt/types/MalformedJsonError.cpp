/*
 * Composes the error text, such as "Malformed JSON: bad escape at $[3].title (byte 120)", and
 * keeps the path separately for path().
 */
#include "openai/chatgpt/types/MalformedJsonError.hpp"

#include <fmt/format.h>

namespace openai::chatgpt::types {

MalformedJsonError::MalformedJsonError(const std::string& problem, const std::string& path,
                                       std::uint64_t offset)
    : util::IoError(fmt::format("Malformed JSON: {} at {} (byte {})", problem, path, offset)), _path(path) {}

}  // namespace openai::chatgpt::types
