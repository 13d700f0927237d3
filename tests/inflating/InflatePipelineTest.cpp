/*
 * Runs InflatePipeline over small test archives, once with streams that fail on purpose and once
 * with whole entries. FailingStream throws from read() after a set number of reads, and the first
 * test drains the pipeline to see whether that failure reaches the caller or only makes sound()
 * false. The second test joins the delivered pieces and compares them with the text that was
 * zipped. In both, sound() is asked only after next() has run dry.
 */
#include "inflating/InflatePipeline.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "inflating/StoredEntries.hpp"
#include "support/TestSupport.hpp"
#include "support/ZipWriter.hpp"
#include "util/Exceptions.hpp"
#include "util/ThreadPool.hpp"

namespace {

using inflating::InflateMode;
using inflating::InflatePipeline;
using inflating::ZipRawStream;

// Reads the entry until a number of reads have been made, then fails the next one.
class FailingStream : public ZipRawStream {
public:
    // Opens the entry once and delegates, because the base needs both the file and the deflated
    // flag from that single openFile call.
    FailingStream(inflatetest::StoredEntries& archive, const std::string& name, std::size_t goodReads,
                  std::function<void()> raise)
        : FailingStream(archive.openFile(name), name, archive.path(), goodReads, std::move(raise)) {}

    std::size_t read(char* buffer, std::size_t size) override {
        // With goodReads at 5, five reads pass and the sixth raises. The function must throw,
        // since returning would let the count wrap below zero.
        if (_goodReads == 0) _raise();
        --_goodReads;
        return ZipRawStream::read(buffer, size);
    }

private:
    FailingStream(inflatetest::StoredEntries::Entry entry, const std::string& name,
                  const std::filesystem::path& path, std::size_t goodReads, std::function<void()> raise)
        : ZipRawStream(entry.file, entry.deflated, name, path),
          _goodReads(goodReads),
          _raise(std::move(raise)) {}

    std::size_t _goodReads;
    std::function<void()> _raise;
};

// Gives at least the asked number of bytes, overshooting by less than one record, and the same
// text on every run. The second record, for i = 1, holds conversation 7919 and n 1.
std::string text(std::size_t bytes) {
    std::string text;
    for (std::size_t i = 0; text.size() < bytes; ++i)
        text += "{\"title\":\"conversation " + std::to_string(i * 7919 % 10007) +
                "\",\"n\":" + std::to_string(i * i % 977) + "},";
    return text;
}

// What a failure is, as a run's error report would name it.
std::string described(const std::function<void()>& raise) {
    try {
        raise();
    } catch (const std::exception& e) {
        return util::fullTypeName(e) + ": " + e.what();
    }
    // Reached only when raise returns normally.
    return "nothing";
}

struct Failure {
    std::string name;
    std::function<void()> raise;
    // Whether the plain reading would meet it too, so that the data is only unsound.
    bool plainReadingMeetsIt;
};

TEST(InflatePipelineTest, AFailureOnItsThreadsIsThrownToTheReaderUnlessReadingAgainMeetsIt) {
    const std::vector<Failure> failures = {
        {"read failure", [] { throw util::IoError("the disk went away"); }, true},
        {"out of memory", [] { throw std::bad_alloc(); }, false},
        {"too long", [] { throw std::length_error("a vector grew too long"); }, false},
        {"fault", [] { throw std::logic_error("a fault of the program"); }, false},
    };
    testsupport::TempDir dir;
    const auto zip = dir.path() / "export.zip";
    // Both entries span many reads of the size below.
    testsupport::ZipWriter()
        .add("deflated.json", text(600 * 1024))
        .add("stored.json", text(40 * 1024), testsupport::ZipWriter::Method::Stored)
        .write(zip);
    util::ThreadPool pool(InflatePipeline::PARALLEL_WORKERS);
    for (const Failure& failure : failures) {
        for (const char* entry : {"deflated.json", "stored.json"}) {
            // A null pool goes with OneStream and the real one with Segments, so the pointer alone
            // picks the mode below.
            for (util::ThreadPool* workers : {static_cast<util::ThreadPool*>(nullptr), &pool}) {
                // Zero fails the very first read. Five lets through at most 5 * 997 = 4985 bytes,
                // more than one segment of 3000 but far less than the 40 KB stored entry.
                for (std::size_t goodReads : {std::size_t{0}, std::size_t{5}}) {
                    const std::string where = failure.name + " in " + entry +
                                              (workers ? " in segments" : "") + " after " +
                                              std::to_string(goodReads) + " reads";
                    inflatetest::StoredEntries archive(zip);
                    // Stays empty when something is thrown, so the comparison below tells a run
                    // that ended unsound from one that never ended.
                    std::optional<bool> sound;
                    std::string thrown;
                    // The constructor is inside the try as well, so a failure counts whether it
                    // surfaces there, in next() or in sound().
                    try {
                        InflatePipeline pipeline(
                            std::make_unique<FailingStream>(archive, entry, goodReads, failure.raise),
                            workers ? InflateMode::Segments : InflateMode::OneStream, workers, 3000, 997);
                        while (pipeline.next()) {
                        }
                        sound = pipeline.sound();
                    } catch (const std::exception& e) {
                        thrown = util::fullTypeName(e) + ": " + e.what();
                    }
                    if (failure.plainReadingMeetsIt) {
                        EXPECT_EQ(thrown, "") << where;
                        EXPECT_EQ(sound, std::optional<bool>(false)) << where;
                    } else {
                        // Raising the failure again gives the expected type and message, so an
                        // exception that arrives as another type fails here.
                        EXPECT_EQ(thrown, described(failure.raise)) << where;
                    }
                }
            }
        }
    }
}

TEST(InflatePipelineTest, EitherModeOnAnyPoolDeliversTheWholeEntry) {
    testsupport::TempDir dir;
    const auto zip = dir.path() / "export.zip";
    const std::string expected = text(300 * 1024);
    testsupport::ZipWriter().add("conversations.json", expected).write(zip);
    for (std::size_t workers : {std::size_t{1}, InflatePipeline::PARALLEL_WORKERS}) {
        util::ThreadPool pool(workers);
        for (InflateMode mode : {InflateMode::OneStream, InflateMode::Segments}) {
            inflatetest::StoredEntries archive(zip);
            InflatePipeline pipeline(archive.open("conversations.json"), mode, &pool, 3000, 997);
            std::string delivered;
            while (auto piece = pipeline.next()) delivered.append((*piece)->bytes.get(), (*piece)->size);
            EXPECT_TRUE(pipeline.sound()) << workers << " workers";
            // Comparing inside EXPECT_TRUE keeps two texts of 300 KB out of the failure message.
            EXPECT_TRUE(delivered == expected) << workers << " workers";
        }
    }
    inflatetest::StoredEntries archive(zip);
    // Segments mode without a pool is refused by the constructor itself, before any call to
    // next().
    EXPECT_THROW(InflatePipeline(archive.open("conversations.json"), InflateMode::Segments),
                 std::invalid_argument);
}

}  // namespace
