// Times whole export runs on a generated export of realistic shape against a floor timed in
// the same process run: a plain zlib raw inflate of the same entry, as a run without any of
// its own work would cost. Each round times the floor, a first run into an empty folder and
// a second run over the result (every note found by the scan and up to date), each in a
// child process of its own so that its peak memory is its own, and prints the medians and
// the ratios: run time over the floor, peak memory over the size of conversations.json.
//
//   export_run [conversations] [--rounds N] [--cores N]
//
// --cores limits the processors the runs may use (default: all this process may use); a run
// uses as many threads as it has processors.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <sched.h>
#include <zlib.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "scrollwick/lib/CmdKeep.hpp"
#include "scrollwick/lib/Scrollwick.hpp"

namespace {

namespace fs = std::filesystem;

// Writes conversations.json of chat-service shape: a hidden system message at the root of
// each tree, text turns with Markdown, a regenerated reply on a branch that is not shown,
// uploaded images, created images with prompts, code with tool output, and the bulky
// metadata that the binding skips.
class Generator {
public:
    std::string document(std::size_t conversations) {
        std::string out;
        // An estimate of 40 KiB for each conversation; if it is too low the string just grows.
        out.reserve(conversations * 40 * 1024);
        out += '[';
        for (std::size_t i = 0; i < conversations; ++i) {
            if (i > 0) out += ',';
            conversation(out, i);
        }
        out += ']';
        return out;
    }

private:
    // The fixed seed repeats the same draws in each process, so results from different runs of one
    // build can be compared. An added draw shifts all later content.
    std::mt19937_64 _random{20240929};
    std::size_t _ids = 0;

    std::size_t pick(std::size_t n) { return static_cast<std::size_t>(_random() % n); }

    std::string uuid() {
        char buffer[40];
        const std::uint64_t a = _random();
        // A running number is mixed into the low bits of the second half.
        const std::uint64_t b = _random() ^ ++_ids;
        // The two 64-bit values are cut into groups of 8, 4, 4, 4 and 12 hex digits. With the
        // dashes and the final zero that is 37 bytes, which the buffer holds.
        std::snprintf(buffer, sizeof buffer, "%08llx-%04llx-%04llx-%04llx-%012llx",
                      static_cast<unsigned long long>(a >> 32),
                      static_cast<unsigned long long>((a >> 16) & 0xffff),
                      static_cast<unsigned long long>(a & 0xffff), static_cast<unsigned long long>(b >> 48),
                      static_cast<unsigned long long>(b & 0xffffffffffffULL));
        return buffer;
    }

    // Returns text that is already escaped for a JSON string, so callers paste it between quotes
    // and must not escape it again.
    std::string words(std::size_t count) {
        static const char* const WORDS[] = {
            "the",     "model",  "answer",         "question", "data",    "because", "function",
            "value",   "time",   "travel",         "recipe",   "garden",  "Berlin",  "café",
            "naïve",   "résumé", "\\\"quoted\\\"", "x\\ny",    "emoji 🎉", "list",    "table",
            "returns", "should", "could",          "would",    "perhaps", "indeed",  "moreover"};
        std::string text;
        for (std::size_t i = 0; i < count; ++i) {
            // A line break takes the place of the space before words 17, 34 and so on, counted
            // from 0, so texts of up to 17 words get none from here.
            if (i > 0) text += (i % 17 == 0) ? "\\n" : " ";
            text += WORDS[pick(sizeof WORDS / sizeof *WORDS)];
        }
        return text;
    }

    static std::string number(double value) {
        char buffer[32];
        // Fixed notation with six decimals keeps the fraction of a timestamp and avoids an
        // exponent.
        std::snprintf(buffer, sizeof buffer, "%.6f", value);
        return buffer;
    }

    void metadata(std::string& out, const std::string& parent, bool bulky) {
        // User messages arrive with bulky false and take the short form without a draw. Of the
        // others about one in three goes on to the long form below.
        if (!bulky || pick(3) != 0) {
            out += "{\"request_id\":\"" + uuid() +
                   "\",\"message_source\":null,\"timestamp_\":\"absolute\","
                   "\"message_type\":null,\"model_slug\":\"gpt-4o\",\"parent_id\":\"" +
                   parent + "\"}";
            return;
        }
        out += "{\"citations\":[],\"content_references\":[";
        // Three references with a snippet of 40 words each, followed by four search results with
        // 50 each, make this form many times longer than the short one.
        for (int i = 0; i < 3; ++i) {
            if (i > 0) out += ',';
            out += "{\"matched_text\":\"\\u3010" + std::to_string(i) +
                   "\\u3011\",\"start_idx\":" + std::to_string(pick(4000)) +
                   ",\"type\":\"grouped_webpages\",\"items\":[{\"title\":\"" + words(6) +
                   "\",\"url\":\"https://example.com/" + uuid() + "\",\"pub_date\":null,\"snippet\":\"" +
                   words(40) + "\",\"attribution\":\"example.com\"}]}";
        }
        out +=
            "],\"search_result_groups\":[{\"type\":\"search_result_group\",\"domain\":\"example.com\","
            "\"entries\":[";
        for (int i = 0; i < 4; ++i) {
            if (i > 0) out += ',';
            out +=
                "{\"type\":\"search_result\",\"url\":\"https://example.com/a/" + uuid() + "\",\"title\":\"" +
                words(8) + "\",\"snippet\":\"" + words(50) +
                "\",\"ref_id\":{\"turn_index\":0,\"ref_type\":\"search\",\"ref_index\":" + std::to_string(i) +
                "}}";
        }
        // Closes the entries, their group and the list of groups before the plain fields follow.
        out +=
            "]}],\"finish_details\":{\"type\":\"stop\",\"stop_tokens\":[200002]},\"is_complete\":true,"
            "\"model_slug\":\"gpt-4o\",\"default_model_slug\":\"gpt-4o\",\"parent_id\":\"" +
            parent + "\",\"request_id\":\"" + uuid() + "\",\"timestamp_\":\"absolute\"}";
    }

    // The tree is kept as a list of nodes linked by id, and written out only when complete, since
    // a node's children are not known when it is added.
    struct Node {
        std::string id;
        // Empty for the root, which conversation() writes as null.
        std::string parent;
        std::string json;  // the message, or null
        std::vector<std::string> children;
    };

    std::string author(const char* role, const char* name = nullptr) {
        std::string a = std::string("{\"role\":\"") + role + "\",\"name\":";
        // Without a name the field is JSON null, not an empty string.
        a += name != nullptr ? std::string("\"") + name + "\"" : std::string("null");
        return a + ",\"metadata\":{}}";
    }

    // Puts finished pieces together: the author and the content must already be valid JSON.
    std::string message(const std::string& id, const std::string& authorJson, double time,
                        const std::string& content, const char* recipient, const std::string& parent) {
        std::string m =
            "{\"id\":\"" + id + "\",\"author\":" + authorJson + ",\"create_time\":" + number(time) +
            ",\"update_time\":null,\"content\":" + content +
            ",\"status\":\"finished_successfully\",\"end_turn\":true,\"weight\":1.0,\"metadata\":";
        // Recognises the user by searching the author's JSON for the quoted word, so the name
        // field must not be exactly that word for another role.
        metadata(m, parent, authorJson.find("\"user\"") == std::string::npos);
        return m + ",\"recipient\":\"" + recipient + "\",\"channel\":null}";
    }

    std::string textContent(const std::string& text) {
        return "{\"content_type\":\"text\",\"parts\":[\"" + text + "\"]}";
    }

    // Both kinds of image share the same pointer fields; a created one also has the dalle metadata
    // with its prompt, while an uploaded one has null there.
    std::string imagePart(bool created) {
        std::string part =
            "{\"content_type\":\"image_asset_pointer\",\"asset_pointer\":\"file-service://file-" + uuid() +
            "\",\"size_bytes\":" + std::to_string(100000 + pick(3000000)) +
            ",\"width\":1024,\"height\":" + std::to_string(768 + pick(512)) + ",\"fovea\":null,\"metadata\":";
        if (created)
            part += "{\"dalle\":{\"gen_id\":\"" + uuid() + "\",\"prompt\":\"" + words(30) +
                    "\",\"seed\":" + std::to_string(pick(1u << 30)) +
                    ",\"parent_gen_id\":null,\"edit_op\":null,\"serialization_title\":\"DALL-E generation "
                    "metadata\"},"
                    "\"gizmo\":null,\"generation\":null,\"container_pixel_height\":null,\"sanitized\":true}}";
        else part += "null}";
        return part;
    }

    void conversation(std::string& out, std::size_t index) {
        // Conversations start 5400.25 seconds apart, so their creation times differ and rise with
        // the index. Index 4, for example, starts 21601 seconds after the first.
        const double created = 1.69e9 + static_cast<double>(index) * 5400.25;
        double time = created;
        std::vector<Node> nodes;
        nodes.push_back({uuid(), "", "null", {}});
        // Adds a node and enters its id in the parent's list of children. The parent must have
        // been added before, or no link down to the node is made. Children keep the order in which
        // they were added. The search goes through all nodes, which is cheap for trees of this
        // size.
        auto add = [&](const std::string& json, const std::string& parent, const std::string& id) {
            nodes.push_back({id, parent, json, {}});
            for (Node& n : nodes)
                if (n.id == parent) n.children.push_back(id);
        };
        // last is the end of the visible path: new messages hang from it, and it moves on after
        // each one that belongs to that path.
        std::string last = nodes[0].id;
        const std::string systemId = uuid();
        // The system message has empty text and is the single child of the root.
        add(message(systemId, author("system"), time, textContent(""), "all", last), last, systemId);
        last = systemId;

        // Gives 4 to 13 turns, each with one user message and at least one reply.
        const std::size_t turns = 4 + pick(10);
        for (std::size_t t = 0; t < turns; ++t) {
            time += 30 + static_cast<double>(pick(600));
            const std::string userId = uuid();
            std::string userContent = textContent(words(20 + pick(60)));
            // About one user message in eight gets an uploaded image in front of its text. It
            // replaces the plain content built above, whose draws have been made either way.
            if (pick(8) == 0)
                userContent = "{\"content_type\":\"multimodal_text\",\"parts\":[" + imagePart(false) + ",\"" +
                              words(25) + "\"]}";
            add(message(userId, author("user"), time, userContent, "all", last), last, userId);
            last = userId;

            if (pick(10) == 0) {
                // A regenerated reply that the chat no longer shows.
                const std::string offBranch = uuid();
                // The reply hangs from the user message, but last stays where it is. The next
                // message becomes its sibling, and the path back from current_node passes it by.
                add(message(offBranch, author("assistant"), time + 5, textContent(words(120)), "all", last),
                    last, offBranch);
            }
            time += 5 + static_cast<double>(pick(60));
            // Out of ten values, 0 gives a created image and 1 a piece of code with its output;
            // the other eight go straight to the reply.
            const std::size_t kind = pick(10);
            if (kind == 0) {
                const std::string askId = uuid();
                // The request for an image is itself JSON inside a text part, so its quotes are
                // escaped once more. It is addressed to the tool and not to all.
                add(message(askId, author("assistant"), time,
                            textContent("{\\\"prompt\\\": \\\"" + words(20) + "\\\"}"), "dalle.text2im",
                            last),
                    last, askId);
                // The tool's answer is a child of the request, and the closing reply then hangs
                // from the image, so all three lie on the visible path.
                const std::string imageId = uuid();
                add(message(imageId, author("tool", "dalle.text2im"), time + 20,
                            "{\"content_type\":\"multimodal_text\",\"parts\":[" + imagePart(true) + "]}",
                            "all", askId),
                    askId, imageId);
                last = imageId;
            } else if (kind == 1) {
                const std::string codeId = uuid();
                // Code content keeps its source in a text field instead of a parts array.
                add(message(codeId, author("assistant"), time,
                            "{\"content_type\":\"code\",\"language\":\"unknown\",\"response_format_name\":"
                            "null,\"text\":\"" +
                                words(30) + "\"}",
                            "python", last),
                    last, codeId);
                const std::string outputId = uuid();
                add(message(outputId, author("tool", "python"), time + 2,
                            "{\"content_type\":\"execution_output\",\"text\":\"" + words(15) + "\"}", "all",
                            codeId),
                    codeId, outputId);
                last = outputId;
            }
            const std::string replyId = uuid();
            // Each reply has two headings, a fenced code block and a list, so a run has Markdown
            // to work on in each turn. The doubled backslashes leave JSON escapes in the document.
            std::string reply = "# " + words(4) + "\\n\\n" + words(80 + pick(300)) + "\\n\\n## " + words(3) +
                                "\\n\\n```python\\nprint(\\\"hi\\\")\\n```\\n\\n- " + words(10) + "\\n- " +
                                words(10);
            add(message(replyId, author("assistant"), time + 1, textContent(reply), "all", last), last,
                replyId);
            last = replyId;
        }

        // The number after the title repeats every 997 conversations: index 0 and index 997 both
        // end in 0.
        out += "{\"title\":\"" + words(1 + pick(6)) + " " + std::to_string(index % 997) +
               "\",\"create_time\":" + number(created) + ",\"update_time\":" + number(time + 10) +
               ",\"mapping\":{";
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            const Node& n = nodes[i];
            if (i > 0) out += ',';
            // Nodes are written in the order they were added, so a parent comes before its
            // children.
            out += "\"" + n.id + "\":{\"id\":\"" + n.id + "\",\"message\":" + n.json +
                   ",\"parent\":" + (n.parent.empty() ? std::string("null") : "\"" + n.parent + "\"") +
                   ",\"children\":[";
            // The comma goes in front of the second and later ids, so a node without children gets
            // an empty array.
            for (std::size_t c = 0; c < n.children.size(); ++c)
                out += (c > 0 ? ",\"" : "\"") + n.children[c] + "\"";
            out += "]}";
        }
        const std::string id = uuid();
        // last is now the final reply; following the parents from it gives the visible
        // conversation.
        out += "},\"moderation_results\":[],\"current_node\":\"" + last +
               "\",\"plugin_ids\":null,\"conversation_id\":\"" + id +
               "\",\"conversation_template_id\":null,\"gizmo_id\":null,\"is_archived\":" +
               (pick(10) == 0 ? "true" : "false") + ",\"safe_urls\":[\"https://example.com/" + uuid() +
               "\"],\"default_model_slug\":\"gpt-4o\",\"id\":\"" + id + "\"}";
    }
};

void writeArchive(const fs::path& path, const std::string& json) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) throw std::runtime_error("cannot create the archive");
    // The 0 leaves the buffer with the caller. libzip reads it only when the archive is closed, so
    // json must stay alive and unchanged until then.
    zip_source_t* source = zip_source_buffer(archive, json.data(), json.size(), 0);
    const zip_int64_t index = zip_file_add(archive, "conversations.json", source, ZIP_FL_ENC_UTF_8);
    // Level 1 is the fastest compression, which keeps the preparation short.
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1);
    // The compressing and writing happen in this call, so this is where a full disk, for example,
    // shows up.
    if (zip_close(archive) != 0) throw std::runtime_error("cannot write the archive");
}

// The floor: the entry's stored bytes read through libzip and inflated with zlib into a
// buffer of the size a run reads at once, the output thrown away.
void inflateEntry(const fs::path& path) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (archive == nullptr) throw std::runtime_error("cannot open the archive");
    const zip_int64_t index = zip_name_locate(archive, "conversations.json", 0);
    // Asks libzip for the bytes as stored, so that the inflating is left to the loop below.
    zip_file_t* entry = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), ZIP_FL_COMPRESSED);
    if (entry == nullptr) throw std::runtime_error("cannot open the entry");
    std::vector<unsigned char> in(256 * 1024), out(256 * 1024);
    z_stream z{};
    // Negative window bits select raw deflate data: a zip entry has no zlib header or checksum
    // around it.
    inflateInit2(&z, -MAX_WBITS);
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        // New input is read only when the last block is used up, since one block of input can fill
        // the output buffer several times.
        if (z.avail_in == 0) {
            const zip_int64_t n = zip_fread(entry, in.data(), in.size());
            // The stream marks its own end, so running out of bytes before that mark means the
            // entry is cut short.
            if (n <= 0) throw std::runtime_error("the entry ends early");
            z.next_in = in.data();
            z.avail_in = static_cast<uInt>(n);
        }
        // The output starts at the front of the same buffer each time, so memory stays constant
        // whatever the size of the entry.
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) throw std::runtime_error("the entry is damaged");
    }
    inflateEnd(&z);
    zip_fclose(entry);
    // Nothing was changed, so the archive is dropped without writing it.
    zip_discard(archive);
}

struct Measured {
    double seconds;
    // Linux reports the peak resident size in units of 1024 bytes.
    long peakKiB;
    // The child's exit code, or -1 if it did not exit normally, for instance because a signal
    // ended it.
    int status;
};

// Runs the work in a child process, on the given number of processors (0: all), and
// measures it from outside.
template <typename Work>
Measured inChild(std::size_t cores, Work work) {
    // What this process has printed must not be printed again by the child.
    std::fflush(nullptr);
    // Taken before the fork, so the time includes starting the child and its exit as well as the
    // work.
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        if (cores > 0) {
            cpu_set_t all;
            CPU_ZERO(&all);
            // Starts from the processors this process may use, which need not begin at 0. If those
            // are 2, 3, 6 and 7, asking for two gives 2 and 3; asking for more than there are
            // gives them all.
            sched_getaffinity(0, sizeof all, &all);
            cpu_set_t some;
            CPU_ZERO(&some);
            std::size_t taken = 0;
            for (int cpu = 0; cpu < CPU_SETSIZE && taken < cores; ++cpu)
                if (CPU_ISSET(cpu, &all)) {
                    CPU_SET(cpu, &some);
                    ++taken;
                }
            // Must come before the work, because threads take over the processor limit of the
            // thread that starts them.
            sched_setaffinity(0, sizeof some, &some);
        }
        int status = 0;
        try {
            work();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "failed: %s\n", e.what());
            status = 1;
        }
        // _exit() does not write out buffered output, so it is flushed by hand. In return it skips
        // the exit handlers and static destructors that the child has inherited.
        std::fflush(nullptr);
        _exit(status);
    }
    int status = 0;
    rusage usage{};
    // Returns the usage of this one child. The totals for all children would keep the largest peak
    // so far and hide a smaller one that comes later.
    wait4(child, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return {seconds, usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// Counts what a run did and when its steps ended, without printing per conversation.
class Counter : public scrollwick::lib::Scrollwick::View {
public:
    using Event = scrollwick::lib::Scrollwick::Event;

    void accept(Event event, const scrollwick::lib::State& state) override {
        // Times are counted from the creation of the counter, so they are moments within the run
        // and not the lengths of its steps.
        const double at = std::chrono::duration<double>(std::chrono::steady_clock::now() - _start).count();
        switch (event) {
            case Event::ZIP_LOADING_FINISHED:
                _loaded = at;
                break;
            case Event::PREV_EXPORT_SCAN_FINISHED:
                _scanned = at;
                break;
            case Event::CONV_LIST_PROCESSING_FINISHED:
                _processed = at;
                break;
            case Event::EXPORT_FINISHED:
                // The last figure is the time of this event itself; a step that was not reported
                // before it shows as 0.
                std::printf(
                    "        %zu conversations: %zu written, %zu unchanged, %zu failed; steps ended at "
                    "%.3f s (loaded), %.3f s (scan told), %.3f s (notes), %.3f s (index)\n",
                    state.conversations()->size(), state.exported().size(),
                    state.skippedBecauseNotUpdated().size(), state.exportErrors().size(), _loaded, _scanned,
                    _processed, at);
                break;
            default:
                break;
        }
    }

private:
    // Set when the object is built, so the counter should be created right before the run it
    // measures.
    std::chrono::steady_clock::time_point _start = std::chrono::steady_clock::now();
    double _loaded = 0, _scanned = 0, _processed = 0;
};

// Takes a copy because sorting reorders it. The list must not be empty. Values 3, 1, 2 give 2, and
// 1, 2, 3, 4 give 2.5.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t conversations = 6000;
    std::size_t rounds = 3;
    // 0 stands for no limit, here and in inChild().
    std::size_t cores = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::strtoul(argv[++i], nullptr, 10);
        else if (std::strcmp(argv[i], "--cores") == 0 && i + 1 < argc)
            cores = std::strtoul(argv[++i], nullptr, 10);
        else conversations = std::strtoul(argv[i], nullptr, 10);
    }
    // The medians need at least one value.
    if (rounds == 0) rounds = 1;
    // mkdtemp() writes the chosen name over the X characters, so this has to be a writable array.
    char pattern[] = "/tmp/sw-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    const fs::path dir = pattern;
    const fs::path zip = dir / "export.zip";
    const fs::path vault = dir / "vault";

    std::size_t jsonBytes = 0;
    // The child works on its own copy of the memory, so the size it finds would be lost with it;
    // the pipe carries it back. The few bytes fit into the pipe's buffer, so the child can finish
    // before the parent reads.
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return 1;
    // Generating in a child also keeps the large text out of this process. Later children start
    // with a copy of its pages, which would count towards their peak memory.
    const Measured generated = inChild(0, [&] {
        const std::string json = Generator().document(conversations);
        writeArchive(zip, json);
        const std::size_t size = json.size();
        if (write(pipeFds[1], &size, sizeof size) != sizeof size) std::_Exit(1);
    });
    // The status is tested first: this process holds the writing end open too, so after a child
    // that wrote nothing the read would wait forever.
    if (generated.status != 0 || read(pipeFds[0], &jsonBytes, sizeof jsonBytes) != sizeof jsonBytes) return 1;
    const double megabytes = static_cast<double>(jsonBytes) / 1e6;
    std::printf(
        "export: %zu conversations, conversations.json %.1f MB, archive %.1f MB (generated in %.1f s)\n",
        conversations, megabytes, static_cast<double>(fs::file_size(zip)) / 1e6, generated.seconds);
    // The temporary string lives until the whole call is over, so its characters are still valid
    // while printing.
    std::printf("processors: %s, %zu rounds\n", cores == 0 ? "all" : std::to_string(cores).c_str(), rounds);

    // As the program does, the run's model goes back to the system with the process.
    auto run = [&] {
        auto* options = new scrollwick::lib::CmdKeep;
        options->storeZipPath(zip);
        options->storeOutputDirectory(vault);
        options->storePath(vault);
        // Created before the Scrollwick object, so its times include building that object.
        auto* counter = new Counter;
        auto* scrollwick = new scrollwick::lib::Scrollwick(*options);
        // The view has to be added before the export starts, or it would miss the first events.
        scrollwick->addView(*counter);
        scrollwick->export_();
    };
    std::vector<double> floors, firsts, seconds, firstPeaks, secondPeaks;
    for (std::size_t round = 0; round < rounds; ++round) {
        // Removes the notes of the round before, so the first run again has to write them all.
        fs::remove_all(vault);
        fs::create_directories(vault);
        // The previous round's notes are written out first, so that no round pays for another.
        sync();
        // The floor gets no processor limit, and needs none: it does its work in a single thread.
        const Measured floor = inChild(0, [&] { inflateEntry(zip); });
        std::printf("round %zu: zlib inflate %.3f s\n    first run:\n", round + 1, floor.seconds);
        std::fflush(stdout);
        const Measured first = inChild(cores, run);
        std::printf("        %.3f s, peak memory %.1f MB\n    second run:\n", first.seconds,
                    static_cast<double>(first.peakKiB) / 1024.0);
        std::fflush(stdout);
        // Writes out the notes of the first run, so that the second is not slowed down by them.
        sync();
        // The vault is left as the first run filled it, which is what makes this a run over
        // existing notes.
        const Measured second = inChild(cores, run);
        std::printf("        %.3f s, peak memory %.1f MB\n", second.seconds,
                    static_cast<double>(second.peakKiB) / 1024.0);
        // A failed child may have stopped early, so its time must not reach the medians.
        if (floor.status != 0 || first.status != 0 || second.status != 0) return 1;
        floors.push_back(floor.seconds);
        // Each run is divided by the floor of its own round, so a machine that is slower for a
        // while affects both sides. A run of 2.4 s over a floor of 1.2 s counts as 2.
        firsts.push_back(first.seconds / floor.seconds);
        seconds.push_back(second.seconds / floor.seconds);
        // Both sides are in bytes: a peak of 1000 KiB is 1,024,000 bytes, which is 0.5 for a
        // document of 2,048,000 bytes.
        firstPeaks.push_back(static_cast<double>(first.peakKiB) * 1024.0 / static_cast<double>(jsonBytes));
        secondPeaks.push_back(static_cast<double>(second.peakKiB) * 1024.0 / static_cast<double>(jsonBytes));
    }
    std::printf("medians of %zu rounds (zlib inflate %.3f s):\n", rounds, median(floors));
    std::printf("    first run:  %.2f x the inflate time, peak memory %.2f x conversations.json\n",
                median(firsts), median(firstPeaks));
    std::printf("    second run: %.2f x the inflate time, peak memory %.2f x conversations.json\n",
                median(seconds), median(secondPeaks));
    std::size_t notes = 0;
    // The test adds 1 for a regular file and 0 for a folder, and looks at no file names, so any
    // other file a run leaves in the vault is counted too.
    for (const auto& entry : fs::recursive_directory_iterator(vault)) notes += entry.is_regular_file();
    std::printf("notes in the vault: %zu\n", notes);
    // Deletes the archive and the vault together, so the count has to come before it.
    fs::remove_all(dir);
    return 0;
}
