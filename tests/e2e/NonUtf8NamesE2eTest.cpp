// Names in the output folder that are not UTF-8, given there by the user: every run after
// it succeeds, what it writes is UTF-8, and each link still names the file's exact bytes.
// Each case runs on one processor and on all.
#include "e2e/E2eFixture.hpp"
#include "obsidian/Utf8Validation.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Stays above the conversations: globals of one file are initialised top to bottom, and each
// conversation copies this list.
const std::vector<TestMessage> CHAT = {{"user", "Hello"}, {"assistant", "Hi there"}};

// Created 2024-03-15 and 2024-04-10, UTC.
const TestConversation T0{"conv-t0", "T0", 1710511385, 1710514800, CHAT};
const TestConversation OTHER{"conv-o", "Other", 1712743200, 1712743800, CHAT};
// Created 2024-05-20.
const TestConversation FRESH{"conv-n", "Fresh", 1716192000, 1716192600, CHAT};

const std::string INDEX = "My ChatGPT Conversations.md";
const std::string REPLACEMENT = "\xEF\xBF\xBD";

// Takes its argument by value, so the shared constants stay unchanged. For T0 the update time
// moves one day on, from 1710514800 to 1710601200, and a third message follows.
TestConversation updated(TestConversation c) {
    c.updated += 86400;
    c.messages.push_back({"user", "One more thing"});
    return c;
}

std::string percentDecoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Two characters must follow the percent sign, or it is copied as it stands: in "%FF" the
        // sign is at 0 and 0 + 2 < 3 holds, so the byte 0xFF comes out. std::stoi throws when they
        // do not begin a hex number.
        if (text[i] == '%' && i + 2 < text.size()) {
            out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// The target of the link with this text, percent-decoded; none when there is no such link.
std::optional<std::string> linkTarget(const std::string& note, const std::string& text) {
    // The brackets on both sides make the match exact: a search for "T0" passes over a link whose
    // text is "T0-" and more.
    const std::string open = "[" + text + "](";
    const std::size_t start = note.find(open);
    if (start == std::string::npos) return std::nullopt;
    const std::size_t from = start + open.size();
    // Cuts at the first closing parenthesis before decoding, so an encoded "%29" stays part of the
    // target while a bare one ends it.
    return percentDecoded(note.substr(from, note.find(')', from) - from));
}

class NonUtf8Names : public E2eTest, public ::testing::WithParamInterface<unsigned> {
protected:
    fs::path vault() const { return work() / "vault"; }
    fs::path march15() const { return vault() / "2024" / "03" / "2024-03-15"; }

    // A failed ASSERT_EQ leaves this helper only, not the test, so each caller checks
    // HasFatalFailure() before it looks at the vault.
    void keep(const std::vector<TestConversation>& conversations, std::vector<std::string> options = {}) {
        writeExport("export.zip", conversations);
        RunSpec spec;
        spec.args = {"keep"};
        spec.args.insert(spec.args.end(), options.begin(), options.end());
        spec.args.insert(spec.args.end(), {"export.zip", "vault"});
        spec.processors = GetParam();
        const RunResult r = run(std::move(spec));
        ASSERT_EQ(r.status, 0) << r.out << r.err;
    }

    void expectEveryFileUtf8() {
        for (const auto& [path, bytes] : testsupport::snapshot(vault()))
            EXPECT_EQ(obsidian::firstInvalidUtf8(bytes), std::string::npos) << testing::PrintToString(path);
    }

    // Every note below the vault but the index, by path.
    std::vector<fs::path> notes(const fs::path& index) {
        std::vector<fs::path> found;
        for (const auto& entry : fs::recursive_directory_iterator(vault()))
            if (entry.is_regular_file() && entry.path() != index) found.push_back(entry.path());
        return found;
    }
};

TEST_P(NonUtf8Names, ARenamedNoteIsLinkedByItsExactBytes) {
    keep({T0, OTHER});
    if (HasFatalFailure()) return;
    const fs::path renamed = march15() / "T0-\xFF.md";
    fs::rename(march15() / "T0.md", renamed);
    const std::string linked = "2024/03/2024-03-15/T0-\xFF.md";

    // Listed as found, by its file name, then as rewritten in place, by its title.
    keep({T0, OTHER});
    if (HasFatalFailure()) return;
    expectEveryFileUtf8();
    std::string index = testsupport::readFile(vault() / INDEX);
    // The link's text shows U+FFFD in place of the byte, but its target must decode to 0xFF
    // itself, or it would not name the file.
    EXPECT_EQ(linkTarget(index, "T0-" + REPLACEMENT), linked) << index;

    keep({updated(T0), OTHER});
    if (HasFatalFailure()) return;
    expectEveryFileUtf8();
    index = testsupport::readFile(vault() / INDEX);
    EXPECT_EQ(linkTarget(index, "T0"), linked) << index;
    EXPECT_NE(testsupport::readFile(renamed).find("One more thing"), std::string::npos);
    // The update must go into the renamed note, not into a second one under the old name.
    EXPECT_FALSE(fs::exists(march15() / "T0.md"));
}

TEST_P(NonUtf8Names, NotesLinkAnIndexMovedIntoSuchAFolderByItsExactBytes) {
    keep({T0, OTHER});
    if (HasFatalFailure()) return;
    const fs::path folder = vault() / "Index \xFE";
    fs::create_directories(folder);
    fs::rename(vault() / INDEX, folder / INDEX);

    // Changes T0 and adds Fresh, the two notes whose links are checked next; Other is the same as
    // before and is looked at only after the forced run.
    keep({updated(T0), OTHER, FRESH});
    if (HasFatalFailure()) return;
    expectEveryFileUtf8();
    // A note lies three folders below the vault (year, month, day), hence three steps up before
    // the index's folder.
    const std::string fromDay = "../../../Index \xFE/" + INDEX;
    EXPECT_EQ(linkTarget(testsupport::readFile(march15() / "T0.md"), "Conversation Index"), fromDay);
    EXPECT_EQ(
        linkTarget(testsupport::readFile(vault() / "2024/05/2024-05-20/Fresh.md"), "Conversation Index"),
        fromDay);

    // With --force, Other's note too must name the moved index, though its conversation has not
    // changed.
    keep({updated(T0), OTHER, FRESH}, {"--force"});
    if (HasFatalFailure()) return;
    expectEveryFileUtf8();
    const std::vector<fs::path> all = notes(folder / INDEX);
    EXPECT_EQ(all.size(), 3u);
    for (const fs::path& note : all)
        EXPECT_EQ(linkTarget(testsupport::readFile(note), "Conversation Index"), fromDay) << note;
    EXPECT_EQ(linkTarget(testsupport::readFile(folder / INDEX), "Fresh"), "../2024/05/2024-05-20/Fresh.md");
}

TEST_P(NonUtf8Names, NotesInSuchAFolderGivenByPathAreLinkedByItsExactBytes) {
    keep({T0, OTHER});
    if (HasFatalFailure()) return;
    // The earlier index stays where it is and lists the new notes in the folder below.
    const std::vector<std::string> path = {"--path", "New \xFD"};
    // The first run makes Fresh's note in the new folder; the second meets it there already, and
    // the link must come out the same.
    for (int run = 0; run < 2; ++run) {
        keep({T0, OTHER, FRESH}, path);
        if (HasFatalFailure()) return;
        expectEveryFileUtf8();
        const std::string index = testsupport::readFile(vault() / INDEX);
        EXPECT_EQ(linkTarget(index, "Fresh"), "New \xFD/2024/05/2024-05-20/Fresh.md") << index;
    }
}

// As in RunSpec, 0 stands for all processors.
INSTANTIATE_TEST_SUITE_P(Processors, NonUtf8Names, ::testing::Values(1u, 0u),
                         [](const ::testing::TestParamInfo<unsigned>& info) {
                             return info.param == 1 ? std::string("OneProcessor") : std::string("All");
                         });

}  // namespace
}  // namespace e2e
