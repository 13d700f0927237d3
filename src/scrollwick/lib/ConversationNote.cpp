// A conversation's note: where it goes, its text, and the writing of it up to its
// temporary file, which may happen on a worker ahead of its turn.
#include "obsidian/Note.hpp"
#include "openai/chatgpt/types/PackedMessages.hpp"
#include "scrollwick/lib/CmdKeep.hpp"
#include "scrollwick/lib/FrontMatterKeys.hpp"
#include "scrollwick/lib/Messages.hpp"
#include "scrollwick/lib/Scrollwick.hpp"
#include "scrollwick/lib/VaultScan.hpp"
#include "scrollwick/lib/YAML.hpp"
#include "scrollwick/rendering/DefaultRenderer.hpp"
#include "util/Emoji.hpp"
#include "util/Exceptions.hpp"
#include "util/Filename.hpp"
#include "util/StrayBytes.hpp"
#include "util/Text.hpp"
#include "util/Warnings.hpp"

namespace scrollwick::lib {

namespace fs = std::filesystem;
using helpers::DateTimeHelper;
using openai::chatgpt::types::Message;

// The creation time picks the folder, the update time stands in when there is none, and a
// conversation with neither goes to "undated". The result is relative, so the caller decides what
// it is placed under.
fs::path Scrollwick::pathFor(const Conversation& conversation) {
    const fs::path file = util::Filename::scrub(conversation.displayTitle()) + ".md";
    auto when = conversation.created();
    if (!when) when = conversation.updated();
    if (!when) return fs::path("undated") / file;
    // yyyy/MM/yyyy-MM-dd from the local date yyyy-MM-dd.
    const std::string date = DateTimeHelper::toIsoLocalDate(*when);
    // The dashes are sought from the end, so the year may have any length. For "2024-03-07"
    // dayDash is 7 and monthDash is 4, which gives "2024", "03" and then the whole date as the
    // third folder.
    const std::size_t dayDash = date.rfind('-');
    const std::size_t monthDash = date.rfind('-', dayDash - 1);
    return fs::path(date.substr(0, monthDash)) / date.substr(monthDash + 1, dayDash - monthDash - 1) / date /
           file;
}

std::optional<obsidian::Note> Scrollwick::noteAtDefaultPath(const fs::path& path,
                                                            const Conversation& conversation) const {
    // The id must be present before the comparison below: two empty optionals compare equal, so a
    // conversation without an id would otherwise claim any note that records none.
    if (!conversation.conversation_id || !VaultScan::isReadableFile(path)) return std::nullopt;
    try {
        obsidian::Note note(path);
        if (note.yamlString(keys::CONVERSATION_ID) == conversation.conversation_id) return note;
    } catch (const util::IoError&) {
        // An unreadable note there is no earlier note.
    }
    return std::nullopt;
}

namespace {

// Square brackets delimit the text of a Markdown link, so "[a] b" becomes "(a) b" and cannot end
// the link early.
void appendDebracketed(std::string& out, std::string_view text) {
    for (char c : text) out += c == '[' ? '(' : c == ']' ? ')' : c;
}

// A bare blank would end a Markdown link target, so "my dir\a.md" becomes "my%20dir/a.md". Other
// characters, "%" included, pass unchanged.
void appendCleanUrl(std::string& out, std::string_view text) {
    for (char c : text) {
        if (c == ' ') out += "%20";
        else if (c == '\\') out += '/';
        else out += c;
    }
}

bool isAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    // In UTF-8 every byte of a character beyond ASCII is 0x80 or higher. The cast is needed
    // because char may be signed, and such bytes would then be negative.
    return true;
}

// A relative path of plain names: no empty, "." or ".." part.
bool isPlainRelative(std::string_view path) {
    if (path.empty()) return false;
    // The bound includes path.size() so that a trailing slash is seen: for "a/" the second round
    // starts at 2, finds an empty part and returns false.
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

std::string Scrollwick::debracket(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendDebracketed(out, text);
    return out;
}

std::string Scrollwick::cleanUrl(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 16);
    appendCleanUrl(out, text);
    return out;
}

std::string Scrollwick::markdownLink(std::string_view text, std::string_view target) {
    // Names found on disk need not be UTF-8; the note must be, and the target must still
    // name the file's exact bytes.
    using util::text::StrayByte;
    // These two own the mended bytes while text and target, being views, point into them. They
    // must therefore live until the link is built; pure ASCII needs no mending and no copy.
    std::string mendedText;
    std::string mendedTarget;
    if (!isAscii(text)) text = mendedText = util::text::mendUtf8(text, StrayByte::Replaced);
    if (!isAscii(target)) target = mendedTarget = util::text::mendUtf8(target, StrayByte::PercentEncoded);
    std::string link;
    // Four of the 24 are the brackets and parentheses; the other 20 leave room for ten blanks,
    // each of which grows by two characters.
    link.reserve(text.size() + target.size() + 24);
    link += '[';
    appendDebracketed(link, text);
    link += "](";
    appendCleanUrl(link, target);
    link += ')';
    return link;
}

std::string Scrollwick::markdownLink(std::string_view text, const fs::path& target) {
    // The temporary string lives until the end of this full expression, so the view into it stays
    // valid throughout the call.
    return markdownLink(text, std::string_view(target.generic_string()));
}

fs::path Scrollwick::relativePath(const fs::path& fromFolder, const fs::path& to) {
    // The common case without taking both paths apart: a note below the folder.
    const std::string& from = fromFolder.native();
    const std::string& path = to.native();
    // The slash test keeps "/v/chats2/a.md" from passing as a path below "/v/chats". For
    // "/v/chats/2024/a.md" the rest is "2024/a.md". A rest with ".." or an empty part goes to the
    // slower way, which resolves it.
    if (!from.empty() && from.back() != '/' && path.size() > from.size() + 1 &&
        path.compare(0, from.size(), from) == 0 && path[from.size()] == '/') {
        const std::string_view rest = std::string_view(path).substr(from.size() + 1);
        if (isPlainRelative(rest)) return fs::path(rest);
    }
    // This compares the paths as text and does not touch the disk. It yields an empty path when no
    // relative one exists, for instance between an absolute and a relative path; the target is
    // then kept whole.
    fs::path relative = to.lexically_relative(fromFolder);
    return relative.empty() ? to : relative;
}

void Scrollwick::convertToMarkdown(const Conversation& conversation, std::string& out) const {
    // Both _curPath and _indexPath must be set before this overload is called, as they are
    // dereferenced unchecked. The other overload takes the folder and the index path as arguments
    // instead.
    convertToMarkdown(conversation, conversation.messages(), _curPath->parent_path(), *_indexPath, out);
}

void Scrollwick::convertToMarkdown(const Conversation& conversation, const std::vector<Message>& messages,
                                   const fs::path& noteFolder, const fs::path& indexPath,
                                   std::string& out) const {
    const std::string title = conversation.displayTitle();
    YAML::format(out, conversation, messages, now());

    if (const auto created = conversation.created())
        out.append("*Chat started ").append(DateTimeHelper::toVerboseLocalDateTime(*created)).append("*\n");
    if (conversation.is_archived)
        out.append("*This conversation is archived on ChatGPT.* ").append(util::Emoji::ARCHIVED).append("\n");
    out.append("***View or continue on the web: ")
        .append(markdownLink(title, conversation.url()))
        .append("***\n");
    out.append("*")
        .append(markdownLink("Conversation Index", relativePath(noteFolder, indexPath)))
        .append("*\n");

    std::string previousSpeaker;
    for (const Message& message : messages) {
        // Messages without an author are left out like system messages.
        if (!message.author || message.author->isSystem()) continue;
        const std::optional<std::string> markdown = _renderers.render(message, conversation, _options);
        // A message that renders to nothing is dropped before the speaker is compared, so it
        // leaves no heading and does not interrupt a run: A, an empty B, then A again gives one
        // heading for A.
        if (!markdown || util::text::isBlank(*markdown)) continue;
        std::string speaker = message.author->displayName();
        // The test for empty gives the first message its heading even when its speaker's display
        // name is empty.
        if (previousSpeaker.empty() || previousSpeaker != speaker) {
            out.append("\n---\n# ").append(speaker).append("\n");
            if (const auto created = message.created())
                out.append("*").append(DateTimeHelper::toVerboseLocalDateTime(*created)).append("*\n\n");
            previousSpeaker = std::move(speaker);
        } else {
            out += "\n";
        }
        out += *markdown;
        out += "\n";
    }
    out.append("\n---\n").append(Messages::markdownFooter()).append("\n");
}

// Makes the note's text, or takes the text made ahead, and writes it out through a writer.
// Failures inside the try block are not thrown but stored in made.failure, so the caller must look
// there before it uses made.writer.
MadeNote Scrollwick::makeNote(std::size_t index, const fs::path& notePath, bool fresh,
                              std::optional<NoteAhead> ahead) const {
    MadeNote made;
    util::Warnings::Capture warnings;
    rendering::DefaultRenderer::Recording unhandled;
    try {
        NoteWriter writer = dryRunAwareWriter(notePath);
        if (ahead) {
            // Made while loading: what making it told counts now that the file is open.
            made.warnings = std::move(ahead->warnings);
            made.unhandled = std::move(ahead->unhandled);
            // A failure from the earlier making is raised again only after its warnings were taken
            // over and the file was opened. It lands in the catch below, so both ways report a
            // failure alike.
            if (ahead->failure) std::rethrow_exception(ahead->failure);
            writer.text() = ahead->text.text();
        } else {
            // The same index picks the conversation and its branch, so the two lists must run in
            // parallel, and the branch must still be there when nothing was made ahead.
            convertToMarkdown((*_conversations)[index],
                              openai::chatgpt::types::PackedMessages::unpack(_branches[index]->text()),
                              notePath.parent_path(), *_indexPath, writer.text());
        }
        // The text has to be complete by now: finish comes before any commit, and nothing is added
        // to the writer afterwards.
        writer.finish();
        // Only under these three conditions is the note put in place here. Otherwise the writer
        // goes back uncommitted and made.placed stays unset.
        if (fresh && _pool && writer.createsFile()) {
            // Copied first: once the note is in place, nothing may fail before it is known.
            fs::path placed = notePath;
            writer.commit();
            // Set only once commit has returned, so a path here means that the note is in place.
            made.placed = std::move(placed);
        }
        made.writer.emplace(std::move(writer));
    } catch (...) {
        made.failure = std::current_exception();
    }
    // What it told up to a failure too; taking it cannot fail.
    if (!ahead) {
        made.warnings = warnings.take();
        made.unhandled = unhandled.take();
    }
    return made;
}

// In a dry run the callers go through the same steps with a writer that discards, so the text is
// still rendered and its warnings still arise.
NoteWriter Scrollwick::dryRunAwareWriter(const fs::path& path) const {
    return _options.dryrun() ? NoteWriter::discarding() : NoteWriter::toFile(path);
}

}  // namespace scrollwick::lib
