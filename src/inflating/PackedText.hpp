#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace inflating {

// A text that a run keeps until its turn comes, compressed: notes made ahead and the
// branches of conversations wait at a fraction of their size. ISA-L's fastest level costs
// little next to rendering and writing the text.
class PackedText {
public:
    PackedText() = default;
    static PackedText of(std::string_view text);
    // Kept as it is: for a run on one thread, where compressing would cost the run's own time.
    static PackedText asIs(std::string text);

    std::string text() const;
    // The size of the text itself.
    std::size_t size() const { return _size; }

private:
    std::string _bytes;
    std::size_t _size = 0;
    // Kept as it is when compressing would not make it smaller.
    bool _stored = false;
};

}  // namespace inflating
