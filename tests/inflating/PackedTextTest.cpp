/*
 * Checks that PackedText gives back the same size and bytes, whether made by of() or asIs(), for
 * empty, tiny, repetitive, random and all-zero text.
 */
#include "inflating/PackedText.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using inflating::PackedText;

TEST(PackedTextTest, GivesBackTheTextAsItWas) {
    std::mt19937 random(7);
    std::string noise(300000, '\0');
    // Random bytes leave almost nothing to shorten, unlike the repeating note.
    for (char& c : noise) c = static_cast<char>(random());
    std::string note;
    for (int i = 0; i < 5000; ++i)
        note += "- **Tuesday, March " + std::to_string(i % 31) + "**\n  - [A title](x.md)\n";
    for (const std::string& text :
         {std::string(), std::string("x"), note, noise, std::string(1 << 22, '\0')}) {
        for (const PackedText& packed : {PackedText::of(text), PackedText::asIs(text)}) {
            EXPECT_EQ(packed.size(), text.size());
            EXPECT_EQ(packed.text(), text);
        }
    }
}

}  // namespace
