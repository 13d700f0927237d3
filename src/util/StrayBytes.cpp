#include "util/StrayBytes.hpp"

#include "util/Text.hpp"

namespace util::text {

std::string mendUtf8(std::string_view text, StrayByte as) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x80) {
            out.push_back(text[pos++]);
            continue;
        }
        // A valid U+FFFD also decodes as U+FFFD: what tells a stray byte is the single step.
        decodeUtf8(text, pos);
        if (pos - start > 1) {
            out.append(text.substr(start, pos - start));
        } else if (as == StrayByte::Replaced) {
            out.append("\xEF\xBF\xBD");
        } else {
            out.push_back('%');
            out.push_back(HEX[byte >> 4]);
            out.push_back(HEX[byte & 0x0F]);
        }
    }
    return out;
}

}  // namespace util::text
