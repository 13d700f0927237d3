#pragma once

#include <cstdint>
#include <string>

#include "util/Exceptions.hpp"

namespace openai::chatgpt::types {

// Text of the export that is not the JSON it must be: a read failure of the export.
class MalformedJsonError : public util::IoError {
public:
    using util::IoError::IoError;
    MalformedJsonError(const std::string& problem, const std::string& path, std::uint64_t offset);

    // The JSON path of the value being read when the text went wrong, such as $[3].title.
    const std::string& path() const { return _path; }

private:
    std::string _path;
};

}  // namespace openai::chatgpt::types
