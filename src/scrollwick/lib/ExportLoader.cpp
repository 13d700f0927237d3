#include "scrollwick/lib/ExportLoader.hpp"

#include <atomic>
#include <deque>

#include "openai/chatgpt/types/ArraySplitter.hpp"
#include "openai/chatgpt/types/ConversationsReader.hpp"
#include "openai/chatgpt/types/KeptConversation.hpp"
#include "scrollwick/lib/InflatePipeline.hpp"
#include "util/TaskGroup.hpp"

namespace scrollwick::lib {

using openai::chatgpt::types::Conversation;
using openai::chatgpt::types::KeptConversation;

LoadedExport ExportLoader::read(util::ByteSource& entry) {
    LoadedExport loaded;
    openai::chatgpt::types::readConversations(entry, [&loaded](Conversation&& bound) {
        KeptConversation kept = KeptConversation::of(std::move(bound));
        loaded.conversations.push_back(std::move(kept.conversation));
        loaded.branches.push_back(std::move(kept.branch));
    });
    return loaded;
}

std::optional<LoadedExport> ExportLoader::readAhead(std::unique_ptr<ZipRawStream> stored, util::ThreadPool& pool) {
    InflatePipeline data(std::move(stored));
    // Written by the tasks at their own places; a deque keeps them in place as it grows.
    std::deque<std::optional<KeptConversation>> slots;
    std::atomic<bool> failed{false};
    {
        util::TaskGroup binding(pool, 2 * pool.size() + 2);
        openai::chatgpt::types::ArraySplitter splitter([&](std::string&& text, std::size_t index) {
            std::optional<KeptConversation>& slot = slots.emplace_back();
            binding.run([&slot, &failed, text = std::move(text), index] {
                if (failed) return;
                try {
                    std::optional<Conversation> bound = openai::chatgpt::types::readConversationElement(text, index);
                    if (bound) slot = KeptConversation::of(std::move(*bound));
                } catch (...) {
                    // The plain reading reports the first failure in the document.
                    failed = true;
                }
            });
        });
        while (auto piece = data.next()) {
            // What follows the array is read to its end only to confirm the stream.
            if (splitter.closed()) continue;
            if (failed || !splitter.feed(*piece)) {
                data.cancel();
                break;
            }
        }
        if (!splitter.closed()) data.cancel();
        binding.wait();
    }
    if (failed || !data.sound()) return std::nullopt;

    LoadedExport loaded;
    loaded.conversations.reserve(slots.size());
    loaded.branches.reserve(slots.size());
    for (auto& slot : slots) {
        // An element left empty was null.
        if (!slot) continue;
        loaded.conversations.push_back(std::move(slot->conversation));
        loaded.branches.push_back(std::move(slot->branch));
        slot.reset();
    }
    return loaded;
}

}  // namespace scrollwick::lib
