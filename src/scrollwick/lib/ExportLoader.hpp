#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "openai/chatgpt/types/Conversation.hpp"
#include "util/ByteSource.hpp"
#include "util/ThreadPool.hpp"

namespace scrollwick::lib {

class ZipRawStream;

// The conversations of an export as a run keeps them (without their trees), each with its
// shown branch packed at the same position.
struct LoadedExport {
    std::vector<openai::chatgpt::types::Conversation> conversations;
    std::vector<std::string> branches;
};

// Binds "conversations.json".
class ExportLoader {
public:
    // Reads the entry once from start to the end of its first value, in order. Throws as the
    // binding does.
    static LoadedExport read(util::ByteSource& entry);

    // Inflates the stored entry ahead and binds its conversations on the pool. None when
    // anything is in doubt (a damaged stream, text the fast way does not know, a failure to
    // bind): the entry is then to be read again with read(), which gives the same result
    // as this would have, or its failure.
    static std::optional<LoadedExport> readAhead(std::unique_ptr<ZipRawStream> stored, util::ThreadPool& pool);
};

}  // namespace scrollwick::lib
