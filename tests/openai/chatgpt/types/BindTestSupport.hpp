/*
 * Lets tests bind conversations from a JSON text in memory, through the same streaming reader
 * interface and with a chosen piece size.
 */
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "openai/chatgpt/types/ConversationsReader.hpp"
#include "util/ByteSource.hpp"

namespace bindtest {

// Hands out a text in pieces of at most `piece` bytes, so that every boundary gets crossed.
class PieceSource : public util::ByteSource {
public:
    // The text is not copied, so it must outlive the source. With a piece of 0, read would return
    // 0 at once, just as at the end.
    PieceSource(std::string_view text, std::size_t piece) : _text(text), _piece(piece) {}
    std::size_t read(char* buffer, std::size_t size) override {
        // Ten bytes in pieces of 4 give 4, 4, 2 and then 0.
        std::size_t count = std::min({size, _piece, _text.size() - _pos});
        std::memcpy(buffer, _text.data() + _pos, count);
        _pos += count;
        return count;
    }

private:
    std::string_view _text;
    std::size_t _piece;
    std::size_t _pos = 0;
};

// The default piece is 1048576 bytes, so for short texts only the buffer of the reader sets the
// limit.
inline std::vector<openai::chatgpt::types::Conversation> bindJson(std::string_view json,
                                                                  std::size_t piece = 1 << 20) {
    PieceSource source(json, piece);
    return openai::chatgpt::types::readConversations(source);
}

}  // namespace bindtest
