/*
 * Measures how far the process's peak memory rises while readConversations binds a document of
 * about 80 MB. The document is generated piece by piece inside read, so the source itself holds
 * only two elements' text. The peak is reset first, the current size is taken as the baseline, and
 * the growth is read after binding.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "openai/chatgpt/types/ConversationsReader.hpp"

namespace openai::chatgpt::types {
namespace {

// Makes up a large document while it is read: conversations whose bulk lies in members that
// the binding skips.
class GeneratedExport : public util::ByteSource {
public:
    // Needs at least one conversation, because _first already contains an element. The loop may
    // overshoot bulkBytes by part of one object, and the final null follows the last comma so that
    // the array stays valid JSON.
    GeneratedExport(std::size_t conversations, std::size_t bulkBytes) : _left(conversations) {
        std::string bulk;
        while (bulk.size() < bulkBytes)
            bulk += "{\"url\":\"https://example.org/page\",\"score\":0.75,\"tags\":[1,2,3]},";
        bulk += "null";
        _element.append(",{\"title\":\"t\",\"moderation_results\":[").append(bulk);
        _element.append("],\"safe_urls\":[\"").append(bulkBytes, 'x').append("\"]}");
        // The first element is copied from position 1, which drops the comma that separates the
        // later ones. _current views this object's own strings, so a copied object would still
        // point into the old one.
        _first.append(1, '[').append(_element, 1);
        _current = _first;
    }

    std::size_t read(char* buffer, std::size_t size) override {
        std::size_t written = 0;
        // Fills the buffer across piece boundaries, so a short count comes only at the end of the
        // document, and 0 after it. For two conversations the pieces are _first, _element and the
        // bracket.
        while (written < size) {
            if (_current.empty()) {
                if (_left == 0) break;
                --_left;
                _current = _left > 0 ? std::string_view(_element) : std::string_view(CLOSING);
            }
            std::size_t count = std::min(size - written, _current.size());
            std::memcpy(buffer + written, _current.data(), count);
            _current.remove_prefix(count);
            written += count;
            _produced += count;
        }
        return written;
    }

    std::size_t produced() const { return _produced; }

private:
    static constexpr std::string_view CLOSING = "]";
    std::string _first;
    std::string _element;
    std::string_view _current;
    // Elements still to come, and then the closing bracket.
    std::size_t _left;
    std::size_t _produced = 0;
};

// The field name includes its colon. stol skips the padding after it and stops before the unit; -1
// means that no line matched.
long statusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
    return -1;
}

TEST(StreamingMemoryTest, BindingALargeArrayDoesNotHoldItsText) {
    // Resets the peak resident size to the current one.
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    // Closing flushes the buffered write, so a refusal by the kernel shows in the stream state
    // tested next.
    clear.close();
    if (!clear) GTEST_SKIP() << "the peak resident size cannot be reset here";
    long before = statusKilobytes("VmRSS:");
    ASSERT_GT(before, 0);

    GeneratedExport source(1000, 40 * 1024);
    std::vector<Conversation> conversations = readConversations(source);

    // Taken while the conversations are still alive, so what they keep counts too.
    long peakGrowth = statusKilobytes("VmHWM:") - before;
    ASSERT_EQ(conversations.size(), 1000u);
    EXPECT_EQ(conversations.back().title, "t");
    // Each element carries at least 2 * 40960 = 81920 bytes, 81.92 million for 1000, which proves
    // that the skipped bulk was really read. The limit below is about a tenth of that.
    ASSERT_GT(source.produced(), 80u * 1000 * 1000);
    EXPECT_LT(peakGrowth, 8 * 1024) << "peak grew by " << peakGrowth << " kB while binding "
                                    << source.produced() / 1024 << " kB";
}

}  // namespace
}  // namespace openai::chatgpt::types
