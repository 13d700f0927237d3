/*
 * Checks who owns a descriptor number after a move, a release, a close or a failed open. The tests
 * keep the raw number beside the FileDescriptor and ask the system whether it is still open, so
 * they see the real effect and not just the object's own state.
 */
#include "util/FileDescriptor.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace {

using util::FileDescriptor;

int openNull() { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

// F_GETFD only reads the descriptor's flags and fails with -1 on a closed number, so asking
// changes nothing.
bool isOpenInProcess(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

TEST(FileDescriptor, ClosesWhatItOwnsWhenItGoesAway) {
    int number = openNull();
    ASSERT_GE(number, 0);
    {
        FileDescriptor first(number);
        FileDescriptor moved(std::move(first));
        EXPECT_FALSE(first.isOpen());
        EXPECT_EQ(moved.get(), number);
        FileDescriptor assigned;
        assigned = std::move(moved);
        EXPECT_TRUE(isOpenInProcess(number));
    }
    EXPECT_FALSE(isOpenInProcess(number));

    // Taking another descriptor closes the one held before.
    int old = openNull();
    int next = openNull();
    FileDescriptor holder(old);
    holder = FileDescriptor(next);
    EXPECT_FALSE(isOpenInProcess(old));
    EXPECT_EQ(holder.get(), next);
}

TEST(FileDescriptor, ReleaseHandsTheDescriptorBackOpen) {
    int number = openNull();
    int released = -1;
    {
        FileDescriptor fd(number);
        released = fd.release();
        EXPECT_FALSE(fd.isOpen());
    }
    EXPECT_EQ(released, number);
    EXPECT_TRUE(isOpenInProcess(number));
    ::close(number);
}

TEST(FileDescriptor, CloseReportsItsFailureAndHoldsNoneAfterwards) {
    FileDescriptor fd(openNull());
    EXPECT_EQ(fd.close(), 0);
    EXPECT_FALSE(fd.isOpen());
    EXPECT_EQ(fd.get(), -1);
    // With nothing held, close() reports success and does not pass -1 to the system.
    EXPECT_EQ(fd.close(), 0);

    // A number that no file is open under fails to close.
    int stale = openNull();
    ::close(stale);
    FileDescriptor closedAlready(stale);
    EXPECT_EQ(closedAlready.close(), EBADF);
    // The number is given up even though closing failed, so it is not closed again later, when
    // another file might have it.
    EXPECT_FALSE(closedAlready.isOpen());

    // A failed open's result holds nothing.
    FileDescriptor failed(::open("/nonexistent/file", O_RDONLY));
    EXPECT_FALSE(failed.isOpen());
    EXPECT_EQ(failed.close(), 0);
}

}  // namespace
