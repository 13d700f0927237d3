/*
 * Replaces lines per item with spinner steps: a start event creates the spinner, each found,
 * exported or skipped item advances it, and the finish event closes it. The scan and the
 * conversation processing use the same field in turn.
 */
#include "scrollwick/lib/TerseCliView.hpp"

#include "scrollwick/lib/CmdKeep.hpp"
#include "util/Paths.hpp"

#include <filesystem>

namespace scrollwick::lib {

void TerseCliView::prevExportStarted(Event, const State& state) {
    _spinner = cli::Spinner::forPrintStream(std::cout);
    out("Looking for previously-exported conversations in {}... ",
        util::paths::absolute(state.options().outputDirectory()).string());
}

void TerseCliView::prevExportFound(Event, const State&) { step(); }

void TerseCliView::prevExportFinished(Event event, const State& state) {
    closeSpinner();
    VerboseCliView::prevExportFinished(event, state);
}

void TerseCliView::convListStarted(Event, const State& state) {
    const auto& conversations = state.conversations();
    auto count = static_cast<std::int32_t>(conversations ? conversations->size() : 0);
    out("Processing conversation{}... ", maybeS(count));
    _spinner = cli::Spinner::forPrintStream(std::cout);
}

void TerseCliView::convExported(Event, const State&) { step(); }

// The message is dropped; a skipped conversation advances the spinner just as an exported one
// does.
void TerseCliView::printSkippedConversation(const State&, const std::string&) { step(); }

void TerseCliView::convListFinished(Event, const State&) {
    closeSpinner();
    out("done.\n");
}

void TerseCliView::step() {
    // Null until a start event has come; closing keeps the object, and the next start replaces it.
    if (_spinner) _spinner->progress();
}

void TerseCliView::closeSpinner() {
    if (_spinner) _spinner->close();
}

}  // namespace scrollwick::lib
