// Demotes the headings of a large generated corpus of assistant answers and prints the
// throughput: for answers with headings, for answers whose only "#" lines are code comments
// (they must be parsed all the same), and for answers where no line can be a heading.
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "util/Markdown.hpp"

namespace {

// None of these begins with "#", so a heading can come only from the markup that answer() adds.
// The inline markup gives the parser links, emphasis and code spans to handle.
const char* const WORDS[] = {"the",      "export",     "holds",    "every",  "conversation",
                             "note",     "vault",      "Markdown", "answer", "heading",
                             "list",     "code",       "quickly",  "and",    "[link](https://example.org)",
                             "**bold**", "*emphasis*", "`span`"};

std::string sentence(std::mt19937& random, int words) {
    std::string out;
    for (int i = 0; i < words; ++i) {
        if (i > 0) out += ' ';
        // The quotient of the sizes is the number of words, so the list can grow without a change
        // here.
        out += WORDS[random() % (sizeof WORDS / sizeof *WORDS)];
    }
    return out;
}

enum class Kind { Headings, CodeComments, Plain };

// One answer the way assistants write them: sections, paragraphs, lists, code and tables.
std::string answer(std::mt19937& random, Kind kind) {
    bool withHeadings = kind == Kind::Headings;
    std::string out;
    // Gives 2 to 6 sections.
    int sections = 2 + static_cast<int>(random() % 5);
    for (int s = 0; s < sections; ++s) {
        if (withHeadings) {
            // This draw happens only for answers with headings, so the kinds use the random
            // sequence differently.
            switch (random() % 4) {
                case 0:
                    out += "## " + sentence(random, 4) + "\n\n";
                    break;
                case 1:
                    out += "### " + sentence(random, 3) + "\n\n";
                    break;
                case 2:
                    // A line of text underlined with dashes is a level 2 heading too. The blank
                    // line that ends the preceding section keeps its text out of this heading.
                    out += sentence(random, 4) + "\n---\n\n";
                    break;
                default:
                    out += "# " + sentence(random, 2) + "\n\n";
                    break;
            }
        }
        out += sentence(random, 40) + "\n" + sentence(random, 30) + "\n\n";
        for (int i = 0; i < 4; ++i) out += "- " + sentence(random, 8) + "\n";
        if (kind == Kind::Plain) {
            // The comment uses slashes, so this kind has no line that starts with "#".
            out += "\n```js\n// a comment\nfor (const i of items) {\n  console.log(i);\n}\n```\n\n";
        } else {
            out += "\n```python\n# a comment, not a heading\nfor i in range(10):\n    print(i)\n```\n\n";
        }
        out += "| a | b |\n|---|---|\n| " + sentence(random, 2) + " | " + sentence(random, 2) + " |\n\n";
        out += "> " + sentence(random, 12) + "\n\n";
    }
    return out;
}

double megabytesPerSecond(const std::vector<std::string>& corpus) {
    std::size_t bytes = 0;
    std::size_t checksum = 0;
    auto started = std::chrono::steady_clock::now();
    for (const std::string& text : corpus) {
        bytes += text.size();
        // Adding up the result sizes uses each result, and the test after the loop makes the sum
        // matter, so the compiler cannot drop the work being timed.
        checksum += util::Markdown::demoteHeadings(text).size();
    }
    std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - started;
    if (checksum == 0) std::puts("");
    // The rate counts input bytes, not the slightly different output size.
    return static_cast<double>(bytes) / 1e6 / seconds.count();
}

std::vector<std::string> corpus(std::mt19937& random, Kind kind, std::size_t& bytes) {
    std::vector<std::string> answers;
    // The loop adds the size of each stored answer and stops at the first total of 64 million
    // bytes or more, so the corpus exceeds that by less than one answer.
    bytes = 0;
    while (bytes < 64'000'000) bytes += answers.emplace_back(answer(random, kind)).size();
    return answers;
}

void report(const char* label, std::mt19937& random, Kind kind) {
    std::size_t bytes = 0;
    // The corpus is complete before megabytesPerSecond() starts its clock, so generating it is not
    // timed.
    std::vector<std::string> answers = corpus(random, kind, bytes);
    std::printf("%-28s %6zu answers, %.1f MB, %7.1f MB/s\n", label, answers.size(),
                static_cast<double>(bytes) / 1e6, megabytesPerSecond(answers));
}

}  // namespace

int main() {
    // One engine with a fixed seed serves all three reports in turn, so changing their order or
    // one of them alters the texts of those that follow.
    std::mt19937 random(42);
    report("answers with headings:", random, Kind::Headings);
    report("answers with code comments:", random, Kind::CodeComments);
    report("answers without headings:", random, Kind::Plain);
    return 0;
}
