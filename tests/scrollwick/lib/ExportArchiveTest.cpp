/*
 * Checks that ExportArchive finds an entry by its exact name and streams its content back
 * unchanged from several zip layouts, and that unusable archives or entry data end in exceptions.
 * Archives are written with ZipWriter into a temporary folder, then read through readEntry, which
 * opens the archive, opens the entry and drains it chunk by chunk. Failures are split by stage:
 * the constructor refuses files that are no archive, openEntry reports a missing name, and damaged
 * data is caught somewhere between opening and the end of reading.
 */
#include "scrollwick/lib/ExportArchive.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "scrollwick/lib/MissingEntryError.hpp"
#include "support/TestSupport.hpp"
#include "support/ZipWriter.hpp"
#include "util/Exceptions.hpp"

namespace {

using scrollwick::lib::ExportArchive;
using scrollwick::lib::MissingEntryError;
using testsupport::TempDir;
using testsupport::ZipWriter;
using Method = ZipWriter::Method;

// A read of zero bytes marks the end, and a read may return less than asked for, so just the n
// bytes received are appended. The chunk size must not be zero, or the loop would end at once with
// nothing.
std::string readAll(util::ByteSource& source, std::size_t chunk = 4096) {
    std::string all;
    std::string buffer(chunk, '\0');
    while (std::size_t n = source.read(buffer.data(), buffer.size())) all.append(buffer, 0, n);
    return all;
}

std::string readEntry(const std::filesystem::path& zip, std::size_t chunk = 4096) {
    // Declared before the source, so the source is destroyed first and the archive stays open
    // while it is being read.
    ExportArchive archive(zip);
    auto source = archive.openEntry("conversations.json");
    return readAll(*source, chunk);
}

// Large enough to need many chunks of input and output, and compressible.
std::string bulkyJson() {
    // Comes to about 600,000 characters, far more than one chunk of 4096, and the changing numbers
    // keep it from being one repeated record.
    std::string text = "[";
    for (int i = 0; i < 20000; ++i) {
        if (i > 0) text += ",";
        text += "{\"title\":\"conversation " + std::to_string(i * 7919 % 10007) + "\"}";
    }
    return text + "]";
}

// Raw deflate data of stored blocks none of which is marked final: all of the data, but a
// stream that never ends. libzip's own reading would hand out the declared size from it.
std::string unendedDeflate(const std::string& data) {
    std::string out;
    // A stored block's length has 16 bits, so 0xffff bytes is the most that one block can carry.
    for (std::size_t at = 0; at < data.size(); at += 0xffff) {
        const auto length = static_cast<std::uint16_t>(std::min<std::size_t>(0xffff, data.size() - at));
        // A zero byte is the whole block header: the final bit is clear, the type is stored, and
        // the rest is padding up to the byte boundary.
        out += '\0';
        // The length is followed by its complement, both with the low byte first. A block of 5
        // bytes starts 00 05 00 fa ff.
        for (std::uint16_t half : {length, static_cast<std::uint16_t>(~length)}) {
            out += static_cast<char>(half & 0xff);
            out += static_cast<char>(half >> 8);
        }
        out.append(data, at, length);
    }
    return out;
}

struct ArchiveForm {
    const char* name;
    Method method;
    bool zip64;
    bool dataDescriptors;
    // A wrong checksum is no reason to refuse: the test expects these entries to read back exactly
    // like the others.
    bool wrongCrc;
};

class ArchiveForms : public ::testing::TestWithParam<ArchiveForm> {};

TEST_P(ArchiveForms, EntryReadsBackExactly) {
    const ArchiveForm& form = GetParam();
    TempDir dir;
    const std::string json = bulkyJson();
    // The entry that is read comes second, so its data does not start at the front of the archive.
    ZipWriter()
        .add("other.txt", "ignored", Method::Stored)
        .add("conversations.json", json, form.method)
        .zip64(form.zip64)
        .dataDescriptors(form.dataDescriptors)
        .wrongCrc(form.wrongCrc)
        .write(dir.path() / "export.zip");

    EXPECT_EQ(readEntry(dir.path() / "export.zip"), json);
    // Chunks of 7 bytes make the source stop and resume in the middle of its data again and again,
    // and the result must not depend on that.
    EXPECT_EQ(readEntry(dir.path() / "export.zip", 7), json);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ArchiveForms,
    ::testing::Values(ArchiveForm{"Stored", Method::Stored, false, false, false},
                      ArchiveForm{"Deflated", Method::Deflated, false, false, false},
                      ArchiveForm{"Zip64Deflated", Method::Deflated, true, false, false},
                      ArchiveForm{"Zip64Stored", Method::Stored, true, false, false},
                      ArchiveForm{"DataDescriptors", Method::Deflated, false, true, false},
                      ArchiveForm{"Zip64DataDescriptors", Method::Deflated, true, true, false},
                      ArchiveForm{"WrongCrcStored", Method::Stored, false, false, true},
                      ArchiveForm{"WrongCrcDeflated", Method::Deflated, false, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExportArchive, EntryIsFoundOnlyByItsExactTopLevelName) {
    TempDir dir;
    // Three near misses: the right name inside a folder, in other letter case, and with something
    // appended.
    ZipWriter()
        .add("export/conversations.json", "[]")
        .add("Conversations.json", "[]")
        .add("conversations.json.bak", "[]")
        .write(dir.path() / "export.zip");
    // Outside the try block, because opening this archive has to succeed. Just the lookup of the
    // entry may fail.
    ExportArchive archive(dir.path() / "export.zip");
    try {
        archive.openEntry("conversations.json");
        FAIL() << "expected MissingEntryError";
    } catch (const MissingEntryError& e) {
        EXPECT_NE(std::string(e.what()).find("\"conversations.json\""), std::string::npos);
    }
}

TEST(ExportArchive, FilesThatAreNoArchiveAreReadFailures) {
    TempDir dir;
    testsupport::writeFile(dir.path() / "plain.json", "[]");
    testsupport::writeFile(dir.path() / "empty.zip", "");
    std::string truncated = ZipWriter().add("conversations.json", bulkyJson()).build();
    // A zip keeps its directory of entries at the end, so half of the file has lost it.
    truncated.resize(truncated.size() / 2);
    testsupport::writeFile(dir.path() / "truncated.zip", truncated);

    for (const char* name : {"plain.json", "empty.zip", "truncated.zip", "missing.zip"}) {
        // The constructor already throws, before an entry is asked for.
        EXPECT_THROW(ExportArchive(dir.path() / name), util::IoError) << name;
    }
}

TEST(ExportArchive, DamagedOrUnreadableEntryDataIsAReadFailure) {
    TempDir dir;
    const std::string json = bulkyJson();
    const std::string deflated = ZipWriter::deflateRaw(json);
    std::string garbled = deflated;
    // Overwrites 40 bytes well inside the stream, so decoding starts out normally and goes wrong
    // later.
    for (std::size_t i = 100; i < 140; ++i) garbled[i] = static_cast<char>(0xff);

    struct Case {
        const char* name;
        std::string stored;
        std::uint16_t method;
    };
    const Case cases[] = {
        {"garbled", garbled, 8},
        {"cut short", deflated.substr(0, deflated.size() / 2), 8},
        {"unknown method", deflated, 12},
        {"no end of stream", unendedDeflate(json), 8},
    };
    for (const Case& c : cases) {
        auto zip = dir.path() / "export.zip";
        // The declared size is that of the full text in each case, even where the data is cut
        // short. Reading must therefore notice the damage in the data itself.
        ZipWriter().addRaw("conversations.json", c.stored, c.method, json.size()).write(zip);
        EXPECT_THROW(readEntry(zip), util::IoError) << c.name;
    }
}

}  // namespace
