/*
 * Checks the order in which DirectoryWalk visits a tree, how it treats symbolic links and which
 * exception a folder it cannot open leads to. walked() records the visits as paths relative to the
 * root, and DescriptorLimit provokes failures by lowering the process's limit on open descriptors
 * for the length of a scope. The last test takes such a failure through a whole export run and
 * looks at the last event heard.
 */
#include "scrollwick/lib/DirectoryWalk.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "RunFixture.hpp"
#include "scrollwick/lib/WalkError.hpp"
#include "support/TestSupport.hpp"
#include "util/Exceptions.hpp"

namespace {

namespace fs = std::filesystem;
using scrollwick::lib::DirectoryWalk;
using scrollwick::lib::WalkError;
using testsupport::TempDir;
using testsupport::writeFile;

// Keeps the order of the visits. The root itself shows up as ".", because that is its path
// relative to itself.
std::vector<std::string> walked(const fs::path& root) {
    std::vector<std::string> paths;
    DirectoryWalk::walk(root,
                        [&](const fs::path& p) { paths.push_back(p.lexically_relative(root).string()); });
    return paths;
}

// The descriptor that the next open would get.
int nextDescriptor() {
    // dup returns the lowest free number, and closing it frees that number again. Descriptor 0 has
    // to be open for this.
    const int fd = ::dup(0);
    ::close(fd);
    return fd;
}

// Only the allowance of further descriptors can be opened, for root too.
class DescriptorLimit {
public:
    explicit DescriptorLimit(rlim_t allowance) {
        getrlimit(RLIMIT_NOFILE, &_old);
        // Starting from the old values keeps the hard limit, so the destructor may raise the soft
        // limit again without privileges.
        rlimit limited = _old;
        // The soft limit is one above the highest number allowed. If the next descriptor is 5 and
        // the allowance is 2, numbers 5 and 6 can be opened and 7 fails.
        limited.rlim_cur = static_cast<rlim_t>(nextDescriptor()) + allowance;
        setrlimit(RLIMIT_NOFILE, &limited);
    }
    ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &_old); }

private:
    rlimit _old{};
};

TEST(DirectoryWalk, VisitsEachFolderBeforeItsEntriesAndTheEntriesRightAfterIt) {
    TempDir dir;
    for (const char* file : {"a/1.md", "a/b/2.md", "a/b/c/3.md", "d/4.md", "5.md", ".hidden/6.md"})
        writeFile(dir.path() / file, "");
    fs::create_directories(dir.path() / "empty");
    fs::create_symlink(dir.path() / "a", dir.path() / "link to a");

    const std::vector<std::string> paths = walked(dir.path());
    // The root, six files, six folders counting the empty one, and the link.
    ASSERT_EQ(paths.size(), 14u);
    EXPECT_EQ(paths.front(), ".");
    for (const char* folder : {"a", "a/b", "a/b/c", "d", ".hidden"}) {
        // Everything below the folder follows it without a gap.
        const auto at = std::find(paths.begin(), paths.end(), folder) - paths.begin();
        // The slash leaves the folder itself out of the count. For "a" five paths match, so the
        // five places right after "a" must hold them.
        const std::string prefix = std::string(folder) + "/";
        const auto below = std::count_if(paths.begin(), paths.end(),
                                         [&](const std::string& p) { return p.starts_with(prefix); });
        for (long i = 1; i <= below; ++i) EXPECT_TRUE(paths[at + i].starts_with(prefix)) << folder;
    }
    // The link is visited and not entered.
    EXPECT_EQ(std::count_if(paths.begin(), paths.end(),
                            [](const std::string& p) { return p.starts_with("link to a"); }),
              1);
}

TEST(DirectoryWalk, ALinkAsRootIsVisitedAlone) {
    TempDir dir;
    writeFile(dir.path() / "real/1.md", "");
    fs::create_symlink(dir.path() / "real", dir.path() / "root");
    EXPECT_EQ(walked(dir.path() / "root"), std::vector<std::string>{"."});
}

TEST(DirectoryWalk, TheRootFailsAsAReadFailureAndAFolderBelowAsAWalkFailure) {
    TempDir dir;
    writeFile(dir.path() / "a/b/c/d/1.md", "");
    EXPECT_THROW(walked(dir.path() / "missing"), util::IoError);
    {
        // With no descriptor left, the root itself cannot be opened.
        DescriptorLimit limit(0);
        EXPECT_THROW(walked(dir.path()), util::IoError);
    }
    try {
        // Two descriptors get the walk past the root but not down all four nested folders. The
        // limit is lifted as the exception leaves the block, before a handler runs.
        DescriptorLimit limit(2);
        walked(dir.path());
        ADD_FAILURE() << "expected WalkError";
    } catch (const util::IoError&) {
        // This handler stands first, so a WalkError that was also an IoError would be caught here
        // and fail the test.
        ADD_FAILURE() << "a folder below the root is not a read failure";
    } catch (const WalkError& e) {
        EXPECT_NE(std::string(e.what()).find("I can't list the folder"), std::string::npos);
    }
}

TEST(DirectoryWalk, AFailedWalkLeavesTheRunAfterTheScanHasFinished) {
    runfixture::Workspace ws;
    ws.write("a/b/c/d/1.md", "---\nchatGPT_conversation_id: \"x\"\n---\n");
    runfixture::writeExport(ws.zip(), {});
    auto options = runfixture::makeOptions(ws.options());
    runfixture::RecordingView view;
    runfixture::TestRun run(*options, &view);
    {
        // Set after the archive and the run exist and lifted before the events are compared, so it
        // affects just the export.
        DescriptorLimit limit(3);
        EXPECT_THROW(run.export_(), WalkError);
    }
    // The scan's closing event is sent although the walk failed, and no conversation is processed
    // after it.
    EXPECT_EQ(view.lines.back(), "PREV_EXPORT_SCAN_FINISHED");
}

}  // namespace
