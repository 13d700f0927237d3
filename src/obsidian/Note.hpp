#pragma once

#include "obsidian/FrontMatter.hpp"
#include "openai/chatgpt/types/Timestamped.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace obsidian {

// A Markdown note read back from disk with its front matter.
class Note {
public:
    // Reads the whole file. Throws util::IoError when it cannot be opened or read, or when
    // its bytes are not valid UTF-8; the front matter itself never makes reading fail.
    explicit Note(const std::filesystem::path& path);

    // The path read from, normalized and made absolute.
    const std::filesystem::path& path() const { return _path; }
    // The front matter; empty when the note has none.
    const FrontMatter::Map& yaml() const { return _yaml; }

    // The key's first value; none when the key is missing or has no value.
    std::optional<std::string> getFirst(std::string_view key) const;
    std::optional<std::string> yamlString(std::string_view key) const { return getFirst(key); }
    // Whether the first value is "true" in any letter case; none when there is no value.
    std::optional<bool> yamlBoolean(std::string_view key) const;
    // The instant of the first value, an ISO offset date-time, optionally after the tag
    // "!!timestamp " (a fraction of a second is dropped); none when there is no value.
    // Throws scrollwick::helpers::DateTimeParseError when the value is not such a time.
    std::optional<openai::chatgpt::types::Instant> yamlInstant(std::string_view key) const;

private:
    std::filesystem::path _path;
    FrontMatter::Map _yaml;
};

}  // namespace obsidian
