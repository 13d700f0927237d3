#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "inflating/InflatePipeline.hpp"
#include "openai/chatgpt/types/Conversation.hpp"
#include "scrollwick/lib/NoteAhead.hpp"
#include "util/ByteSource.hpp"
#include "util/ThreadPool.hpp"

namespace scrollwick::lib {

// A conversation as a run keeps it from loading on: without its tree, with the messages of
// its shown branch packed unless they are not needed (or its note was made already).
struct LoadedConversation {
    openai::chatgpt::types::Conversation conversation;
    // None when not kept.
    std::optional<inflating::PackedText> branch;
    // Where its note goes unless an earlier note of it exists, when known.
    std::optional<std::filesystem::path> defaultPath;
    std::optional<NoteAhead> note;
};

// Binds "conversations.json", handing each bound conversation to a keeper that decides what
// of it the run keeps.
class ExportLoader {
public:
    using Keeper = std::function<LoadedConversation(openai::chatgpt::types::Conversation&&)>;

    // Keeps the conversation without its tree and its shown branch packed and compressed.
    static LoadedConversation keepBranch(openai::chatgpt::types::Conversation&& bound);
    // The same, not compressed: for a run on one thread.
    static LoadedConversation keepBranchUncompressed(openai::chatgpt::types::Conversation&& bound);

    // Reads the entry once from start to the end of its first value, in order. Throws as the
    // binding does.
    static std::vector<LoadedConversation> read(util::ByteSource& entry, const Keeper& keep);

    // Inflates the stored entry ahead in the given way and binds its conversations on the
    // pool, where the keeper also runs. None when anything is in doubt (a damaged stream, text the fast way
    // does not know, a failure to bind): the entry is then to be read again with read(),
    // which gives the same result as this would have, or its failure. A failure of the
    // inflating threads that reading again would not meet (short of memory, a fault) is
    // thrown. The segments of the stream that are inflated apart, and the reads of the stored
    // bytes, can be made smaller than a run makes them.
    static std::optional<std::vector<LoadedConversation>>
    readAhead(std::unique_ptr<inflating::ZipRawStream> stored, util::ThreadPool& pool, const Keeper& keep,
              inflating::InflateMode mode,
              std::size_t segmentBytes = inflating::InflatePipeline::SEGMENT_BYTES,
              std::size_t readBytes = inflating::InflatePipeline::READ_BYTES);
};

}  // namespace scrollwick::lib
