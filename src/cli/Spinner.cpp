/*
 * Chooses the spinner kind by asking the console about the stream, and gives both kinds their one
 * way to write.
 */
#include "cli/Spinner.hpp"

#include "cli/AnsiSpinner.hpp"
#include "cli/DotSpinner.hpp"
#include "util/Console.hpp"

#include <ostream>

namespace cli {

std::unique_ptr<Spinner> Spinner::forPrintStream(std::ostream& out) {
    if (util::Console::passesSequences(out)) return std::make_unique<AnsiSpinner>(out);
    return std::make_unique<DotSpinner>(out);
}

void Spinner::write(const char* text, std::size_t length) {
    _out.write(text, static_cast<std::streamsize>(length));
    // Without the flush, steps could stay in the stream's buffer until the work is over.
    _out.flush();
}

}  // namespace cli
