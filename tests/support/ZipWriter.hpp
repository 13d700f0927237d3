#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// Builds small ZIP archives for tests: stored or deflated entries, optionally in ZIP64 form
// and with data descriptors after the entry data.
class ZipWriter {
public:
    enum class Method { Stored, Deflated };

    ZipWriter& add(std::string name, std::string data, Method method = Method::Deflated);
    // Writes the bytes as they are under the given method code (8 for deflate), for data
    // that is damaged or compressed in a way this writer does not know.
    ZipWriter& addRaw(std::string name, std::string storedBytes, std::uint16_t methodCode,
                      std::uint64_t uncompressedSize);
    // Writes ZIP64 extra fields and the ZIP64 end records even though the sizes would fit.
    ZipWriter& zip64(bool on = true);
    // Leaves CRC and sizes out of the local headers and writes them after the data.
    ZipWriter& dataDescriptors(bool on = true);
    // Stores this CRC for every entry instead of the right one.
    ZipWriter& wrongCrc(bool on = true);

    std::string build() const;
    void write(const std::filesystem::path& path) const;

    // The deflated form of the data (raw deflate, no header).
    static std::string deflateRaw(const std::string& data);

private:
    struct Entry {
        std::string name;
        std::string stored;
        std::uint16_t methodCode;
        std::uint64_t size;
        std::uint32_t crc;
    };

    std::vector<Entry> _entries;
    bool _zip64 = false;
    bool _dataDescriptors = false;
    bool _wrongCrc = false;
};

// An archive holding only "conversations.json" with this text, deflated.
void writeExportZip(const std::filesystem::path& path, const std::string& conversationsJson);

}  // namespace testsupport
