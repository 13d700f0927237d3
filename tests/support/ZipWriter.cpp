/*
 * Builds a ZIP archive as one string in memory. add and addRaw only queue entries whose data is
 * already in stored form; build then makes two passes over them, first writing local headers with
 * the data, then the central directory, and last the end records. The first pass notes each
 * entry's offset, CRC and flags, because the central directory must repeat them. The format
 * switches are read in build, so they apply to all entries, whether set before or after adding
 * them.
 */
#include "support/ZipWriter.hpp"

#include <zlib.h>

#include <fstream>
#include <stdexcept>

namespace testsupport {

namespace {

// Record signatures. put32 writes the low byte first, so each starts with the bytes 50 4b in the
// archive.
constexpr std::uint32_t LOCAL_HEADER = 0x04034b50;
constexpr std::uint32_t CENTRAL_HEADER = 0x02014b50;
constexpr std::uint32_t DATA_DESCRIPTOR = 0x08074b50;
constexpr std::uint32_t END_OF_CENTRAL = 0x06054b50;
constexpr std::uint32_t ZIP64_END_OF_CENTRAL = 0x06064b50;
constexpr std::uint32_t ZIP64_LOCATOR = 0x07064b50;
// Tells readers that the CRC and sizes follow the data.
constexpr std::uint16_t FLAG_DATA_DESCRIPTOR = 1u << 3;
constexpr std::uint16_t FLAG_UTF8 = 1u << 11;
// 2024-03-15 12:00:00 in DOS form.
constexpr std::uint16_t DOS_TIME = 12u << 11;
// The year counts from 1980 and sits above four bits of month and five of day: 44 << 9 | 3 << 5 |
// 15 = 22639.
constexpr std::uint16_t DOS_DATE = ((2024u - 1980u) << 9) | (3u << 5) | 15u;

// ZIP numbers are little-endian: 0x1234 is written as 34 12. Bits above the lowest 16 are dropped
// without notice.
void put16(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>((v >> 8) & 0xff));
}
void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}
void put64(std::string& out, std::uint64_t v) {
    put32(out, static_cast<std::uint32_t>(v));
    put32(out, static_cast<std::uint32_t>(v >> 32));
}

}  // namespace

ZipWriter& ZipWriter::add(std::string name, std::string data, Method method) {
    // CRC and size describe the uncompressed data, so they are taken before the data is moved away
    // or deflated.
    auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    std::uint64_t size = data.size();
    // 8 and 0 are the ZIP method codes for deflated and stored data.
    if (method == Method::Deflated) _entries.push_back({std::move(name), deflateRaw(data), 8, size, crc});
    else _entries.push_back({std::move(name), std::move(data), 0, size, crc});
    return *this;
}

ZipWriter& ZipWriter::addRaw(std::string name, std::string storedBytes, std::uint16_t methodCode,
                             std::uint64_t uncompressedSize) {
    // Nothing is computed from the bytes: the size is the caller's word, and the CRC is recorded
    // as 0.
    _entries.push_back({std::move(name), std::move(storedBytes), methodCode, uncompressedSize, 0});
    return *this;
}

ZipWriter& ZipWriter::zip64(bool on) {
    _zip64 = on;
    return *this;
}

ZipWriter& ZipWriter::dataDescriptors(bool on) {
    _dataDescriptors = on;
    return *this;
}

ZipWriter& ZipWriter::wrongCrc(bool on) {
    _wrongCrc = on;
    return *this;
}

std::string ZipWriter::deflateRaw(const std::string& data) {
    z_stream z{};
    // The negative window size asks zlib for raw deflate without header or checksum, which is the
    // form ZIP entries use.
    if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    // deflateBound gives room for the worst case, so a single deflate call with Z_FINISH can
    // complete the stream.
    std::string out(deflateBound(&z, data.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    // Frees zlib's state before the result is checked, so the exception below does not leak it.
    deflateEnd(&z);
    if (rc != Z_STREAM_END) throw std::runtime_error("deflate failed");
    return out;
}

std::string ZipWriter::build() const {
    // What the first pass must remember for the central directory.
    struct Written {
        std::uint64_t offset;
        std::uint32_t crc;
        std::uint64_t compressedSize;
        std::uint16_t flags;
    };
    std::string out;
    std::vector<Written> written;
    // The version needed to extract: 4.5 for ZIP64, 2.0 for deflate.
    const std::uint16_t version = _zip64 ? 45 : 20;

    for (const Entry& e : _entries) {
        const std::string& stored = e.stored;
        // XOR with a nonzero mask always gives a CRC different from the entry's own. The changed
        // value goes into every place where this entry's CRC is written.
        std::uint32_t crc = _wrongCrc ? e.crc ^ 0x5a5a5a5au : e.crc;
        std::uint16_t flags = FLAG_UTF8 | (_dataDescriptors ? FLAG_DATA_DESCRIPTOR : 0);
        // The offset has to be taken before the local header is appended, as it must point at the
        // header's signature.
        written.push_back({out.size(), crc, stored.size(), flags});

        std::string extra;
        if (_zip64) {
            // Header ID of the ZIP64 extra field, followed by its length: two sizes of eight
            // bytes. The uncompressed size comes first here, while the header itself puts the
            // compressed size first.
            put16(extra, 0x0001);
            put16(extra, 16);
            put64(extra, _dataDescriptors ? 0 : e.size);
            put64(extra, _dataDescriptors ? 0 : stored.size());
        }
        put32(out, LOCAL_HEADER);
        put16(out, version);
        put16(out, flags);
        put16(out, e.methodCode);
        put16(out, DOS_TIME);
        put16(out, DOS_DATE);
        if (_dataDescriptors) {
            put32(out, 0);
            // All ones tell a reader to look for the size in the ZIP64 extra field.
            put32(out, _zip64 ? 0xffffffffu : 0);
            put32(out, _zip64 ? 0xffffffffu : 0);
        } else {
            put32(out, crc);
            put32(out, _zip64 ? 0xffffffffu : static_cast<std::uint32_t>(stored.size()));
            put32(out, _zip64 ? 0xffffffffu : static_cast<std::uint32_t>(e.size));
        }
        put16(out, static_cast<std::uint32_t>(e.name.size()));
        put16(out, static_cast<std::uint32_t>(extra.size()));
        out += e.name;
        out += extra;
        out += stored;
        if (_dataDescriptors) {
            put32(out, DATA_DESCRIPTOR);
            put32(out, crc);
            // In ZIP64 form the descriptor's sizes take eight bytes each instead of four.
            if (_zip64) {
                put64(out, stored.size());
                put64(out, e.size);
            } else {
                put32(out, static_cast<std::uint32_t>(stored.size()));
                put32(out, static_cast<std::uint32_t>(e.size));
            }
        }
    }

    const std::uint64_t centralOffset = out.size();
    for (std::size_t i = 0; i < _entries.size(); ++i) {
        const Entry& e = _entries[i];
        const Written& w = written[i];
        std::string extra;
        if (_zip64) {
            put16(extra, 0x0001);
            // Three values of eight bytes: unlike the local header, the central one also carries
            // the entry's offset. The real sizes stand here even with data descriptors.
            put16(extra, 24);
            put64(extra, e.size);
            put64(extra, w.compressedSize);
            put64(extra, w.offset);
        }
        put32(out, CENTRAL_HEADER);
        // The upper byte 3 names Unix as the host system, which gives the mode in the external
        // attributes its meaning.
        put16(out, (3u << 8) | version);
        put16(out, version);
        put16(out, w.flags);
        put16(out, e.methodCode);
        put16(out, DOS_TIME);
        put16(out, DOS_DATE);
        put32(out, w.crc);
        put32(out, _zip64 ? 0xffffffffu : static_cast<std::uint32_t>(w.compressedSize));
        put32(out, _zip64 ? 0xffffffffu : static_cast<std::uint32_t>(e.size));
        put16(out, static_cast<std::uint32_t>(e.name.size()));
        put16(out, static_cast<std::uint32_t>(extra.size()));
        put16(out, 0);  // comment
        put16(out, 0);  // disk
        put16(out, 0);  // internal attributes
        // The upper half holds the Unix mode: a regular file with permissions 0644.
        put32(out, 0100644u << 16);
        put32(out, _zip64 ? 0xffffffffu : static_cast<std::uint32_t>(w.offset));
        out += e.name;
        out += extra;
    }
    // Must be taken before any end record is appended, as it covers the central headers alone.
    const std::uint64_t centralSize = out.size() - centralOffset;

    if (_zip64) {
        const std::uint64_t zip64EndOffset = out.size();
        put32(out, ZIP64_END_OF_CENTRAL);
        // The size of the rest of this record, without the signature and this field: 2 + 2 + 4 + 4
        // + 4 * 8 = 44.
        put64(out, 44);
        put16(out, (3u << 8) | version);
        put16(out, version);
        put32(out, 0);
        put32(out, 0);
        put64(out, _entries.size());
        put64(out, _entries.size());
        put64(out, centralSize);
        put64(out, centralOffset);
        // Readers find the classic end record first; the locator just before it leads them to the
        // ZIP64 record.
        put32(out, ZIP64_LOCATOR);
        put32(out, 0);
        put64(out, zip64EndOffset);
        // The total number of disks.
        put32(out, 1);
    }
    put32(out, END_OF_CENTRAL);
    put16(out, 0);
    put16(out, 0);
    // The ordinary end record is written in ZIP64 form too, with its counts, size and offset set
    // to all ones so that readers turn to the ZIP64 record.
    put16(out, _zip64 ? 0xffffu : static_cast<std::uint32_t>(_entries.size()));
    put16(out, _zip64 ? 0xffffu : static_cast<std::uint32_t>(_entries.size()));
    put32(out, _zip64 ? 0xffffffffu : static_cast<std::uint32_t>(centralSize));
    put32(out, _zip64 ? 0xffffffffu : static_cast<std::uint32_t>(centralOffset));
    put16(out, 0);
    return out;
}

void ZipWriter::write(const std::filesystem::path& path) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << build();
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void writeExportZip(const std::filesystem::path& path, const std::string& conversationsJson) {
    ZipWriter().add("conversations.json", conversationsJson).write(path);
}

}  // namespace testsupport
