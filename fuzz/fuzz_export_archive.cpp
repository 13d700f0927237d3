// Loading a whole export archive from arbitrary bytes, by the steps of a run: the archive opened
// by its path, "conversations.json" found in it, its data inflated ahead and bound on workers,
// or read again the plain way when anything is in doubt. It ends in records or in one of the
// refusals that a run reports, nothing else. What the fast way gives is what the plain way
// gives; and when the entry's data inflates in one step and its CRC holds, binding those bytes
// gives the outcome the loader must give.
#include <sys/mman.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzCheck.hpp"
#include "inflating/InflatePipeline.hpp"
#include "openai/chatgpt/types/ConversationsReader.hpp"
#include "scrollwick/lib/ExportArchive.hpp"
#include "scrollwick/lib/ExportLoader.hpp"
#include "scrollwick/lib/MissingEntryError.hpp"
#include "util/Exceptions.hpp"
#include "util/ThreadPool.hpp"

namespace {

using namespace openai::chatgpt::types;
using fuzz::require;

constexpr const char* ENTRY = "conversations.json";

using scrollwick::lib::ExportLoader;
using scrollwick::lib::LoadedConversation;

// A loaded conversation as text, the packed branch included, for comparing.
std::string asText(const LoadedConversation& kept) {
    const Conversation& c = kept.conversation;
    std::ostringstream out;
    auto text = [&out](const std::optional<std::string>& s) { out << (s ? "1" + *s : "0") << '\x1f'; };
    auto number = [&out](const std::optional<double>& d) { out << (d ? std::to_string(*d) : "-") << '\x1f'; };
    text(c.title);
    text(c.conversation_id);
    text(c.current_node);
    number(c.create_time);
    number(c.update_time);
    out << c.is_archived << (c.mapping ? "tree" : "") << '\x1f'
        << (kept.branch ? kept.branch->text() : "none");
    return out.str();
}

std::vector<std::string> asTexts(std::vector<LoadedConversation> loaded) {
    std::vector<std::string> texts;
    for (const LoadedConversation& kept : loaded) texts.push_back(asText(kept));
    return texts;
}

util::ThreadPool& pool() {
    static util::ThreadPool workers(inflating::InflatePipeline::PARALLEL_WORKERS);
    return workers;
}

// Small segments, so that the fuzzer's small streams are inflated in many of them.
constexpr std::size_t SEGMENT_BYTES = 64;

// What the fast way alone gives, when it gives anything.
std::optional<std::vector<std::string>> aheadOnly;

// The loading steps of a run, from the archive's path to the records.
std::vector<std::string> loadExport(const std::filesystem::path& zip) {
    scrollwick::lib::ExportArchive archive(zip);
    auto ahead = ExportLoader::readAhead(archive.openStored(ENTRY), pool(), ExportLoader::keepBranch,
                                         inflating::InflateMode::Segments, SEGMENT_BYTES);
    if (ahead) {
        aheadOnly = asTexts(std::move(*ahead));
        return *aheadOnly;
    }
    auto entry = archive.openEntry(ENTRY);
    return asTexts(ExportLoader::read(*entry, ExportLoader::keepBranch));
}

// The plain way alone.
std::vector<std::string> readPlainly(const std::filesystem::path& zip) {
    scrollwick::lib::ExportArchive archive(zip);
    auto entry = archive.openEntry(ENTRY);
    return asTexts(ExportLoader::read(*entry, ExportLoader::keepBranch));
}

// The input as a file that the loader opens by its path: a memory file where the system has
// them, so that no run touches the disk, and a temporary file otherwise.
class InputFile {
public:
    InputFile() {
        _fd = ::memfd_create("export.zip", MFD_CLOEXEC);
        if (_fd >= 0) {
            _path = "/proc/self/fd/" + std::to_string(_fd);
            if (::access(_path.c_str(), R_OK) == 0) return;
            ::close(_fd);
        }
        std::string name = (std::filesystem::temp_directory_path() / "fuzz_export_archive-XXXXXX").string();
        _fd = ::mkstemp(name.data());
        require(_fd >= 0, "a temporary file can be made");
        _path = name;
        _temporary = true;
    }
    ~InputFile() {
        ::close(_fd);
        if (_temporary) ::unlink(_path.c_str());
    }
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    const std::filesystem::path& path() const { return _path; }

    void hold(const std::uint8_t* data, std::size_t size) {
        require(::ftruncate(_fd, 0) == 0, "the input file can be emptied");
        std::size_t done = 0;
        while (done < size) {
            ssize_t n = ::pwrite(_fd, data + done, size - done, static_cast<off_t>(done));
            require(n > 0, "the input file can be written");
            done += static_cast<std::size_t>(n);
        }
    }

private:
    int _fd = -1;
    std::filesystem::path _path;
    bool _temporary = false;
};

// The whole of an entry's bytes as stored, or nothing when they cannot be read.
std::optional<std::string> storedBytes(zip_t* archive, zip_uint64_t index) {
    zip_file_t* file = zip_fopen_index(archive, index, ZIP_FL_COMPRESSED);
    if (file == nullptr) return std::nullopt;
    std::string bytes;
    char buffer[4096];
    zip_int64_t n = 0;
    while ((n = zip_fread(file, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, static_cast<std::size_t>(n));
    zip_fclose(file);
    if (n < 0) return std::nullopt;
    return bytes;
}

// Raw deflate data inflated in one step, or nothing when it does not come to the end of its
// stream within the size given.
std::optional<std::string> inflatedWhole(std::string& deflated, std::size_t size) {
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return std::nullopt;
    std::string out(size + 1, '\0');
    z.next_in = reinterpret_cast<Bytef*>(deflated.data());
    z.avail_in = static_cast<uInt>(deflated.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    int rc = inflate(&z, Z_FINISH);
    out.resize(z.total_out);
    inflateEnd(&z);
    if (rc != Z_STREAM_END) return std::nullopt;
    return out;
}

// The entry's data by the plainest reading: its stored bytes, inflated in one step when they
// are deflated, and only when they match the CRC and size that the central directory records.
// Nothing for an entry that a run does not read (encrypted, another method), for damaged data,
// and for a size beyond what the fuzzer's inputs can hold.
std::optional<std::string> referenceEntry(const std::filesystem::path& zip) {
    constexpr zip_uint64_t MOST = 64 * 1024 * 1024;
    int code = 0;
    zip_t* archive = zip_open(zip.c_str(), ZIP_RDONLY, &code);
    if (archive == nullptr) return std::nullopt;
    std::optional<std::string> data;
    zip_int64_t found = zip_name_locate(archive, ENTRY, ZIP_FL_ENC_RAW);
    const auto index = static_cast<zip_uint64_t>(found);
    zip_stat_t st;
    zip_stat_init(&st);
    const zip_uint64_t needed =
        ZIP_STAT_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
    if (found >= 0 && zip_stat_index(archive, index, ZIP_FL_ENC_RAW, &st) == 0 &&
        (st.valid & needed) == needed && st.encryption_method == ZIP_EM_NONE && st.size <= MOST &&
        (st.comp_method == ZIP_CM_STORE || st.comp_method == ZIP_CM_DEFLATE)) {
        data = storedBytes(archive, index);
        if (data && st.comp_method == ZIP_CM_DEFLATE) data = inflatedWhole(*data, st.size);
        if (data && (data->size() != st.size || crc32(0, reinterpret_cast<const Bytef*>(data->data()),
                                                      static_cast<uInt>(data->size())) != st.crc))
            data.reset();
    }
    zip_discard(archive);
    return data;
}

// What loading ended in: the records, or the kind of its refusal.
struct Outcome {
    std::vector<std::string> records;
    std::string refusal;
};

template <typename Load>
Outcome outcomeOf(Load load) {
    try {
        return {load(), ""};
    } catch (const MalformedJsonError&) {
        return {{}, "MalformedJsonError"};
    } catch (const JsonBindingError&) {
        return {{}, "JsonBindingError"};
    } catch (const scrollwick::lib::MissingEntryError&) {
        return {{}, "MissingEntryError"};
    } catch (const util::IoError&) {
        return {{}, "IoError"};
    } catch (...) {
        require(false, "loading ends in records or in a refusal that a run reports");
    }
    return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static InputFile input;
    input.hold(data, size);

    aheadOnly.reset();
    Outcome loaded = outcomeOf([] { return loadExport(input.path()); });
    if (aheadOnly) {
        const Outcome plain = outcomeOf([] { return readPlainly(input.path()); });
        require(plain.refusal.empty() && plain.records == *aheadOnly,
                "what the fast way gives is what the plain way gives");
    }
    if (std::optional<std::string> entry = referenceEntry(input.path())) {
        Outcome expected = outcomeOf([&] {
            std::istringstream text(*entry);
            util::IStreamByteSource source(text);
            return asTexts(ExportLoader::read(source, ExportLoader::keepBranch));
        });
        require(loaded.refusal == expected.refusal,
                "an entry whose data inflates whole and holds its CRC loads as its bytes bind");
        require(loaded.records == expected.records, "the records are those of the entry's bytes");
    }
    return 0;
}
