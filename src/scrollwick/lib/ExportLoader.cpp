#include "scrollwick/lib/ExportLoader.hpp"

#include <atomic>
#include <deque>

#include "inflating/InflatePipeline.hpp"
#include "openai/chatgpt/types/ArraySplitter.hpp"
#include "openai/chatgpt/types/ConversationsReader.hpp"
#include "openai/chatgpt/types/PackedMessages.hpp"
#include "util/TaskGroup.hpp"

namespace scrollwick::lib {

using openai::chatgpt::types::Conversation;

namespace {

constexpr std::size_t BATCH_BYTES = 256 * 1024;

LoadedConversation withPackedBranch(Conversation&& bound, inflating::PackedText (*store)(std::string)) {
    LoadedConversation kept;
    kept.branch = store(openai::chatgpt::types::PackedMessages::pack(bound.branch()));
    bound.mapping.reset();
    kept.conversation = std::move(bound);
    return kept;
}

inflating::PackedText compressed(std::string packed) { return inflating::PackedText::of(packed); }

}  // namespace

LoadedConversation ExportLoader::keepBranch(Conversation&& bound) {
    return withPackedBranch(std::move(bound), compressed);
}

LoadedConversation ExportLoader::keepBranchUncompressed(Conversation&& bound) {
    return withPackedBranch(std::move(bound), inflating::PackedText::asIs);
}

std::vector<LoadedConversation> ExportLoader::read(util::ByteSource& entry, const Keeper& keep) {
    std::vector<LoadedConversation> loaded;
    openai::chatgpt::types::readConversations(
        entry, [&loaded, &keep](Conversation&& bound) { loaded.push_back(keep(std::move(bound))); });
    return loaded;
}

std::optional<std::vector<LoadedConversation>>
ExportLoader::readAhead(std::unique_ptr<inflating::ZipRawStream> stored, util::ThreadPool& pool,
                        const Keeper& keep, inflating::InflateMode mode, std::size_t segmentBytes,
                        std::size_t readBytes) {
    inflating::InflatePipeline data(std::move(stored), mode, &pool, segmentBytes, readBytes);
    // Written by the tasks at their own places; a deque keeps them in place as it grows.
    std::deque<std::optional<LoadedConversation>> slots;
    std::atomic<bool> failed{false};
    {
        util::TaskGroup binding(pool, 2 * pool.size() + 2);
        // Elements go to the workers a few at a time: handing over work costs more than
        // binding a small conversation.
        struct Element {
            // The element's text, in a piece of the entry held until it is bound, or its own.
            std::string_view inPiece;
            inflating::InflatePipeline::Piece piece;
            std::string spanned;

            std::string_view text() const { return spanned.empty() ? inPiece : std::string_view(spanned); }
            std::size_t index;
            std::optional<LoadedConversation>* slot;
        };
        std::vector<Element> batch;
        std::size_t batchBytes = 0;
        auto handOver = [&] {
            if (batch.empty()) return;
            binding.run([&failed, &keep, elements = std::move(batch)]() mutable {
                for (Element& element : elements) {
                    if (failed) return;
                    try {
                        std::optional<Conversation> bound =
                            openai::chatgpt::types::readConversationElement(element.text(), element.index);
                        element.piece.reset();
                        element.spanned = std::string();
                        if (bound) *element.slot = keep(std::move(*bound));
                    } catch (...) {
                        // The plain reading reports the first failure in the document.
                        failed = true;
                    }
                }
            });
            batch = {};
            batchBytes = 0;
        };
        inflating::InflatePipeline::Piece current;
        openai::chatgpt::types::ArraySplitter splitter(
            [&](openai::chatgpt::types::ArraySplitter::Element&& element) {
                batchBytes += element.text().size();
                Element& next = batch.emplace_back();
                next.index = element.index;
                next.slot = &slots.emplace_back();
                if (element.spanned.empty()) {
                    next.inPiece = element.inPiece;
                    next.piece = current;
                } else {
                    next.spanned = std::move(element.spanned);
                }
                if (batchBytes >= BATCH_BYTES) handOver();
            });
        while (auto piece = data.next()) {
            current = *piece;
            // What follows the array is read to its end only to confirm the stream.
            if (splitter.closed()) continue;
            if (failed || !splitter.feed(std::string_view((*piece)->bytes.get(), (*piece)->size))) {
                data.cancel();
                break;
            }
            // Each piece of the export gives the workers what it completed.
            handOver();
        }
        if (!splitter.closed()) data.cancel();
        handOver();
        binding.wait();
    }
    // Asked first: a failure carried from the pipeline's threads is thrown here.
    const bool sound = data.sound();
    if (failed || !sound) return std::nullopt;

    std::vector<LoadedConversation> loaded;
    loaded.reserve(slots.size());
    for (auto& slot : slots) {
        // The splitter hands on objects only, so every slot holds a conversation.
        loaded.push_back(std::move(slot.value()));
        slot.reset();
    }
    return loaded;
}

}  // namespace scrollwick::lib
