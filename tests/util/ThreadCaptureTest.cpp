/*
 * Captures of one kind nest per thread: text that is told lands in the innermost live
 * FirstCapture, and the outer one takes over again once the inner is destroyed.
 */
#include "util/ThreadCapture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

// Left incomplete: they only serve as tags that make the two capture types distinct.
struct First;
struct Second;
using FirstCapture = util::ThreadCapture<First, std::string>;
using SecondCapture = util::ThreadCapture<Second, std::string>;

void tell(const std::string& text) {
    if (FirstCapture* capture = FirstCapture::active()) capture->kept() += text;
}

TEST(ThreadCapture, TheInnermostOfItsKindOnThisThreadKeepsWhatIsTold) {
    EXPECT_EQ(FirstCapture::active(), nullptr);
    FirstCapture outer;
    tell("a");
    {
        FirstCapture inner;
        SecondCapture other;
        EXPECT_EQ(SecondCapture::active(), &other);
        tell("b");
        std::thread([] { EXPECT_EQ(FirstCapture::active(), nullptr); }).join();
        EXPECT_EQ(inner.take(), "b");
        // The first take() emptied the capture, so nothing is left.
        EXPECT_EQ(inner.take(), "");
        EXPECT_EQ(other.take(), "");
    }
    EXPECT_EQ(FirstCapture::active(), &outer);
    EXPECT_EQ(SecondCapture::active(), nullptr);
    tell("c");
    EXPECT_EQ(outer.take(), "ac");
}

}  // namespace
