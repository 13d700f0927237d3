#pragma once

#include <string>

#include "util/Exceptions.hpp"

namespace openai::chatgpt::types {

// A JSON value of a kind that its place does not accept.
class JsonBindingError : public util::Error {
public:
    using util::Error::Error;
    JsonBindingError(const std::string& problem, const std::string& path);

    // The JSON path of the refused value, such as $[3].is_archived.
    const std::string& path() const { return _path; }

private:
    std::string _path;
};

}  // namespace openai::chatgpt::types
