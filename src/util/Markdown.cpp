#include "util/Markdown.hpp"

#include <cmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "util/Text.hpp"
#include "util/Warnings.hpp"

namespace util {

namespace {

// "\s" of the heading patterns: ASCII white space only.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The byte length of a line terminator other than "\n" and "\r" at pos (U+0085, U+2028,
// U+2029), which "." of the heading patterns does not match; 0 for anything else.
std::size_t terminatorLengthAt(std::string_view line, std::size_t pos) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(line[i]); };
    if (byte(pos) == 0xC2 && pos + 1 < line.size() && byte(pos + 1) == 0x85) return 2;
    if (byte(pos) == 0xE2 && pos + 2 < line.size() && byte(pos + 1) == 0x80 &&
        (byte(pos + 2) == 0xA8 || byte(pos + 2) == 0xA9)) {
        return 3;
    }
    return 0;
}

std::size_t skipSpaces(std::string_view line, std::size_t pos = 0) {
    while (pos < line.size() && isSpace(line[pos])) ++pos;
    return pos;
}

// Lines end at "\n", "\r" or "\r\n"; a terminator at the very end starts no further line.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    lines.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    std::size_t start = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        char c = text[pos];
        if (c != '\n' && c != '\r') {
            ++pos;
            continue;
        }
        lines.push_back(text.substr(start, pos - start));
        pos += (c == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') ? 2 : 1;
        start = pos;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

template <typename Lines>
std::string joinLines(const Lines& lines, std::size_t totalSize) {
    std::string out;
    out.reserve(totalSize);
    bool first = true;
    for (const auto& line : lines) {
        if (!first) out.push_back('\n');
        out.append(line);
        first = false;
    }
    return out;
}

bool isBlankLine(std::string_view line) { return skipSpaces(line) == line.size(); }

// The marker alone, or followed by a white-space character and anything.
bool isFrontMatterDelimiter(std::string_view line, std::string_view marker) {
    if (line.substr(0, marker.size()) != marker) return false;
    return line.size() == marker.size() || isSpace(line[marker.size()]);
}

struct LineRange {
    std::size_t begin = 0;
    std::size_t end = 0;  // exclusive
    bool contains(std::size_t i) const { return i >= begin && i < end; }
    bool empty() const { return begin == end; }
};

// Front matter: from a first non-blank line "---" up to and including the next "---" or
// "..." line, or to the end of the text when none follows.
LineRange frontMatter(const std::vector<std::string_view>& lines) {
    std::size_t first = 0;
    while (first < lines.size() && isBlankLine(lines[first])) ++first;
    if (first == lines.size() || !isFrontMatterDelimiter(lines[first], "---")) return {};
    for (std::size_t i = first + 1; i < lines.size(); ++i) {
        if (isFrontMatterDelimiter(lines[i], "---") || isFrontMatterDelimiter(lines[i], "...")) {
            return {first, i + 1};
        }
    }
    return {first, lines.size()};
}

// Only a line that either pattern matches can be edited or warned about.
bool couldBeEdited(std::string_view line) {
    std::size_t pos = skipSpaces(line);
    if (pos == line.size()) return false;
    if (line[pos] == '#') return true;
    return (line[pos] == '-' || line[pos] == '=') &&
           Markdown::HeadingDemoter::SETEXT_PATTERN.match(line).has_value();
}

// Every match of "[^\s].*" replaced by "### ".
std::string replaceTextByAtxMarker(std::string_view line) {
    std::size_t pos = skipSpaces(line);
    std::string out(line.substr(0, pos));
    while (pos < line.size()) {
        // The match's first character may be a terminator itself; "." then runs to the next.
        std::size_t length = terminatorLengthAt(line, pos);
        if (length == 0) text::decodeUtf8(line, pos);
        else pos += length;
        while (pos < line.size() && terminatorLengthAt(line, pos) == 0) ++pos;
        out += "### ";
    }
    return out;
}

// The parser makes and frees a great many small blocks. For the one parse of a text they
// come from large chunks that all go at once when the parse's document is no longer needed.
class ParseArena {
public:
    ParseArena() : _previous(_current) { _current = this; }
    ~ParseArena() {
        _current = _previous;
        for (char* chunk : _chunks) std::free(chunk);
    }
    ParseArena(const ParseArena&) = delete;
    ParseArena& operator=(const ParseArena&) = delete;

    // Valid while this arena is the innermost one alive on the thread.
    cmark_mem* allocator() { return &MEMORY; }

private:
    static constexpr std::size_t ALIGNMENT = 16;
    static constexpr std::size_t CHUNK_SIZE = 256 * 1024;

    static std::size_t rounded(std::size_t size) { return (size + ALIGNMENT - 1) & ~(ALIGNMENT - 1); }
    static std::size_t& sizeOf(void* block) {
        return *reinterpret_cast<std::size_t*>(static_cast<char*>(block) - ALIGNMENT);
    }

    void* allocate(std::size_t size) {
        std::size_t needed = ALIGNMENT + rounded(size);
        if (needed < size || static_cast<std::size_t>(_end - _next) < needed) {
            std::size_t chunkSize = std::max(CHUNK_SIZE, needed);
            char* chunk = needed < size ? nullptr : static_cast<char*>(std::malloc(chunkSize));
            // Like the parser's own allocator: there is no way on without memory.
            if (chunk == nullptr) std::abort();
            _chunks.push_back(chunk);
            _next = chunk;
            _end = chunk + chunkSize;
        }
        char* block = _next + ALIGNMENT;
        _next += needed;
        sizeOf(block) = size;
        return block;
    }

    bool isLast(void* block) const {
        return block != nullptr && static_cast<char*>(block) + rounded(sizeOf(block)) == _next;
    }

    void* reallocate(void* block, std::size_t size) {
        if (block == nullptr) return allocate(size);
        std::size_t old = sizeOf(block);
        if (size <= old) return block;
        if (isLast(block) && rounded(size) >= size &&
            static_cast<std::size_t>(_end - static_cast<char*>(block)) >= rounded(size)) {
            _next = static_cast<char*>(block) + rounded(size);
            sizeOf(block) = size;
            return block;
        }
        void* moved = allocate(size);
        std::memcpy(moved, block, old);
        return moved;
    }

    void release(void* block) {
        if (isLast(block)) _next = static_cast<char*>(block) - ALIGNMENT;
    }

    static void* callocHook(std::size_t count, std::size_t size) {
        if (size != 0 && count > SIZE_MAX / size) std::abort();
        void* block = _current->allocate(count * size);
        std::memset(block, 0, count * size);
        return block;
    }
    static void* reallocHook(void* block, std::size_t size) { return _current->reallocate(block, size); }
    static void freeHook(void* block) { _current->release(block); }

    static inline thread_local ParseArena* _current = nullptr;
    static inline cmark_mem MEMORY = {&callocHook, &reallocHook, &freeHook};

    ParseArena* _previous;
    std::vector<char*> _chunks;
    char* _next = nullptr;
    char* _end = nullptr;
};

// Parses into the arena; the document lives as long as the arena.
cmark_node* parseInto(ParseArena& arena, std::string_view source) {
    cmark_parser* parser = cmark_parser_new_with_mem(CMARK_OPT_DEFAULT, arena.allocator());
    cmark_parser_feed(parser, source.data(), source.size());
    cmark_node* document = cmark_parser_finish(parser);
    cmark_parser_free(parser);
    return document;
}

// Characters that may stand before "<![CDATA[" on its line and still let it start an HTML
// block: container markers, list markers and indentation.
bool mayPrefixBlockStart(char c) {
    return c == ' ' || c == '\t' || c == '>' || c == '*' || c == '+' || c == '-' || c == '.' || c == ')' ||
           (c >= '0' && c <= '9');
}

constexpr std::size_t MAX_KEPT_IMAGE_OPENERS = 100;

// The parser's inline phase takes time quadratic in the number of image openers "![" of a
// paragraph. Inline content does not decide where blocks are, so every "![" becomes "x["
// for the parse, except where it may begin an HTML block "<![CDATA[". False when too many
// of those remain for a parse in reasonable time.
bool neutralizeImageOpeners(std::string& source) {
    std::size_t kept = 0;
    bool prefixOnly = true;  // nothing but prefix characters so far on this line
    for (std::size_t pos = 0; pos < source.size(); ++pos) {
        char c = source[pos];
        if (c == '\n' || c == '\r') {
            prefixOnly = true;
            continue;
        }
        if (c == '<' && prefixOnly && std::string_view(source).substr(pos, 9) == "<![CDATA[") {
            if (++kept > MAX_KEPT_IMAGE_OPENERS) return false;
            pos += 8;
            prefixOnly = false;
            continue;
        }
        if (c == '!' && pos + 1 < source.size() && source[pos + 1] == '[') source[pos] = 'x';
        if (!mayPrefixBlockStart(c)) prefixOnly = false;
    }
    return true;
}

struct DocumentDeleter {
    void operator()(cmark_node* node) const { cmark_node_free(node); }
};
using Document = std::unique_ptr<cmark_node, DocumentDeleter>;

Document parse(std::string_view source) {
    return Document(cmark_parse_document(source.data(), source.size(), CMARK_OPT_DEFAULT));
}

bool isContainer(cmark_node_type type) {
    return type == CMARK_NODE_DOCUMENT || type == CMARK_NODE_BLOCK_QUOTE || type == CMARK_NODE_LIST ||
           type == CMARK_NODE_ITEM || type == CMARK_NODE_CUSTOM_BLOCK;
}

// Walks the blocks below the root in document order, without recursion and without
// entering leaf blocks (their inline content).
template <typename Visit>
void forEachBlock(cmark_node* root, Visit visit) {
    cmark_node* node = cmark_node_first_child(root);
    while (node != nullptr) {
        cmark_node_type type = cmark_node_get_type(node);
        visit(node, type);
        cmark_node* child = isContainer(type) ? cmark_node_first_child(node) : nullptr;
        if (child != nullptr) {
            node = child;
            continue;
        }
        while (node != root && cmark_node_next(node) == nullptr) node = cmark_node_parent(node);
        node = node == root ? nullptr : cmark_node_next(node);
    }
}

std::size_t countLineBreaks(cmark_node* heading) {
    std::size_t breaks = 0;
    cmark_iter* iter = cmark_iter_new(heading);
    cmark_event_type event;
    while ((event = cmark_iter_next(iter)) != CMARK_EVENT_DONE) {
        if (event != CMARK_EVENT_ENTER) continue;
        cmark_node_type type = cmark_node_get_type(cmark_iter_get_node(iter));
        if (type == CMARK_NODE_SOFTBREAK || type == CMARK_NODE_LINEBREAK) ++breaks;
    }
    cmark_iter_free(iter);
    return breaks;
}

}  // namespace

std::optional<Markdown::HeadingDemoter::AtxPattern::Match>
Markdown::HeadingDemoter::AtxPattern::match(std::string_view line) const {
    std::size_t start = skipSpaces(line);
    std::size_t pos = start;
    while (pos < line.size() && line[pos] == '#') ++pos;
    std::size_t level = pos - start;
    if (level == 0 || level > 6) return std::nullopt;
    if (pos < line.size()) {
        // One character other than "#", of any kind, then no line terminator to the end.
        std::size_t length = terminatorLengthAt(line, pos);
        if (length == 0) text::decodeUtf8(line, pos);
        else pos += length;
        for (; pos < line.size(); ++pos) {
            if (terminatorLengthAt(line, pos) != 0) return std::nullopt;
        }
    }
    return Match{start, level};
}

std::optional<Markdown::HeadingDemoter::SetextPattern::Match>
Markdown::HeadingDemoter::SetextPattern::match(std::string_view line) const {
    std::size_t pos = skipSpaces(line);
    if (pos == line.size() || (line[pos] != '-' && line[pos] != '=')) return std::nullopt;
    char underline = line[pos];
    while (pos < line.size() && line[pos] == underline) ++pos;
    if (skipSpaces(line, pos) != line.size()) return std::nullopt;
    return Match{underline};
}

std::string Markdown::blockQuote(std::string_view text) {
    std::vector<std::string_view> lines = splitLines(text);
    std::string out;
    out.reserve(text.size() + 3 * lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out.push_back('\n');
        out += "> ";
        out.append(lines[i]);
    }
    return out;
}

std::string Markdown::demoteHeadings(std::string_view text) {
    std::vector<std::string_view> views = splitLines(text);
    LineRange front = frontMatter(views);
    std::size_t editable = views.size();  // the last line that a demotion may touch
    for (std::size_t i = views.size(); i-- > 0;) {
        if (!front.contains(i) && couldBeEdited(views[i])) {
            editable = i;
            break;
        }
    }
    if (editable == views.size()) return joinLines(views, text.size());

    // No line after the last editable one changes what comes before it, so the parser is
    // spared the rest. The empty line at the end makes the parser close every block on a
    // line of its own, so that every setext heading reports the line after its underline
    // as its end.
    std::vector<std::string_view> parsed(views.begin(), views.begin() + editable + 1);
    for (std::size_t i = front.begin; i < front.end && i < parsed.size(); ++i) parsed[i] = std::string_view();
    std::string source = joinLines(parsed, text.size() + 2);
    source += "\n\n";
    if (!neutralizeImageOpeners(source)) return joinLines(views, text.size());

    HeadingDemoter demoter(std::vector<std::optional<std::string_view>>(views.begin(), views.end()));
    {
        ParseArena arena;
        cmark_node* document = parseInto(arena, source);
        if (document) demoter.visitDocument(document);
    }

    std::string out;
    out.reserve(text.size() + 16);
    bool first = true;
    for (const std::optional<std::string_view>& line : demoter.lines) {
        if (!line) continue;
        if (!first) out.push_back('\n');
        out.append(*line);
        first = false;
    }
    return out;
}

Markdown::HeadingDemoter::HeadingDemoter(std::vector<std::optional<std::string_view>> sourceLines)
    : lines(std::move(sourceLines)) {}

void Markdown::HeadingDemoter::replaceLine(std::size_t index, std::string edited) {
    lines[index] = _editedLines.emplace_back(std::move(edited));
}

void Markdown::HeadingDemoter::visitDocument(cmark_node* document) {
    std::size_t size = 0;
    for (const auto& line : lines) size += line ? line->size() + 1 : 0;
    // Reparsing is for rare texts; a text that asks for more than a few times its own
    // size keeps the headings that would need it as they are.
    _reparseBudget = 4 * size + 65536;
    forEachBlock(document, [this](cmark_node* node, cmark_node_type type) {
        if (type == CMARK_NODE_HEADING) visit(headingOf(node));
    });
}

void Markdown::HeadingDemoter::visit(const Heading& heading) {
    if (tweakAtxHeading(heading)) return;
    tweakSetextHeading(heading);
}

bool Markdown::HeadingDemoter::tweakAtxHeading(const Heading& heading) {
    if (heading.lineIndexes.size() != 1 || heading.lineIndexes.front() >= lines.size()) return false;
    const std::optional<std::string_view>& line = lines[heading.lineIndexes.front()];
    if (!line) return false;
    std::optional<AtxPattern::Match> match = ATX_PATTERN.match(*line);
    if (!match) return false;
    if (match->level < 6) {
        std::string edited(*line);
        edited.insert(match->levelStart, 1, '#');
        replaceLine(heading.lineIndexes.front(), std::move(edited));
        return true;
    }
    Warnings::write(std::string(LEVEL_6_WARNING) + '\n');
    return false;
}

bool Markdown::HeadingDemoter::tweakSetextHeading(const Heading& heading) {
    const std::vector<std::size_t>& indexes = heading.lineIndexes;
    if (indexes.size() < 2) return false;
    for (std::size_t index : indexes) {
        if (index >= lines.size() || !lines[index]) return false;
    }
    std::string_view underline = *lines[indexes.back()];
    std::optional<SetextPattern::Match> match = SETEXT_PATTERN.match(underline);
    if (!match) return false;
    if (match->underline == '=') {
        std::string edited(underline);
        for (char& c : edited) {
            if (c == '=') c = '-';
        }
        replaceLine(indexes.back(), std::move(edited));
        return true;
    }
    std::string merged = replaceTextByAtxMarker(*lines[indexes.front()]);
    for (std::size_t i = 0; i + 1 < indexes.size(); ++i) {
        if (i > 0) merged.push_back(' ');
        merged.append(text::trim(*lines[indexes[i]]));
    }
    replaceLine(indexes.front(), std::move(merged));
    for (std::size_t i = 1; i < indexes.size(); ++i) lines[indexes[i]].reset();
    return true;
}

Markdown::HeadingDemoter::Heading Markdown::HeadingDemoter::headingOf(cmark_node* heading) {
    int startLine = cmark_node_get_start_line(heading);
    int endLine = cmark_node_get_end_line(heading);
    if (startLine < 1 || endLine < startLine) return {};
    auto first = static_cast<std::size_t>(startLine - 1);
    auto end = static_cast<std::size_t>(endLine - 1);
    // An ATX heading ends on its own line; a setext heading on the line after its underline.
    if (end == first) {
        if (first >= lines.size()) return {};
        return Heading{{first}};
    }
    if (end < first + 2 || end - 1 >= lines.size()) return {};
    std::size_t underline = end - 1;
    std::optional<std::size_t> definitions = definitionLinesBefore(heading, first, underline);
    if (!definitions) return {};
    Heading result;
    for (std::size_t i = first + *definitions; i <= underline; ++i) result.lineIndexes.push_back(i);
    return result;
}

// A paragraph that becomes a setext heading may begin with link reference definitions,
// which the parser counts among the heading's lines. The definitions are the longest run
// of leading lines that parses to no block of content on its own.
std::optional<std::size_t> Markdown::HeadingDemoter::definitionLinesBefore(cmark_node* heading,
                                                                           std::size_t first,
                                                                           std::size_t underline) {
    if (!lines[first] || lines[first]->find('[') == std::string_view::npos) return 0;
    std::size_t textLines = underline - first;
    std::size_t leastTextLines = 1 + countLineBreaks(heading);
    if (textLines <= leastTextLines) return 0;
    std::size_t indent = 0;
    int column = cmark_node_get_start_column(heading);
    if (column > 1) {
        auto prefix = static_cast<std::size_t>(column - 1);
        std::string_view line = *lines[first];
        if (prefix <= line.size() &&
            line.substr(0, prefix).find_first_not_of(' ') == std::string_view::npos) {
            indent = prefix;
        }
    }
    for (std::size_t count = textLines - leastTextLines; count > 0; --count) {
        std::size_t bytes = 0;
        for (std::size_t i = first; i < first + count; ++i) bytes += lines[i] ? lines[i]->size() + 1 : 0;
        if (bytes > _reparseBudget) return std::nullopt;
        _reparseBudget -= bytes;
        if (holdsDefinitionsOnly(first, count, indent)) return count;
    }
    return 0;
}

bool Markdown::HeadingDemoter::holdsDefinitionsOnly(std::size_t first, std::size_t count,
                                                    std::size_t indent) {
    std::string source;
    for (std::size_t i = first; i < first + count; ++i) {
        std::string_view line = lines[i].value_or(std::string_view());
        std::size_t strip = 0;
        while (strip < indent && strip < line.size() && line[strip] == ' ') ++strip;
        source.append(line.substr(strip));
        source.push_back('\n');
    }
    if (!neutralizeImageOpeners(source)) return false;
    Document document = parse(source);
    if (!document) return false;
    bool contentFound = false;
    forEachBlock(document.get(), [&](cmark_node*, cmark_node_type type) {
        if (!isContainer(type)) contentFound = true;
    });
    return !contentFound;
}

}  // namespace util
