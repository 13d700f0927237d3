#pragma once

#include "cli/Spinner.hpp"
#include "scrollwick/lib/VerboseCliView.hpp"

#include <memory>

namespace scrollwick::lib {

// The console view of a run without --verbose: the scan of earlier notes and the
// processing of the conversations each show a spinner instead of a line per item; the
// start and end lines, the failure blocks and the summary are the verbose view's.
class TerseCliView : public VerboseCliView {
protected:
    void convExported(Event event, const State& state) override;
    void convListFinished(Event event, const State& state) override;
    void convListStarted(Event event, const State& state) override;
    void prevExportFinished(Event event, const State& state) override;
    void prevExportFound(Event event, const State& state) override;
    void prevExportStarted(Event event, const State& state) override;
    void printSkippedConversation(const State& state, const std::string& message) override;

private:
    void step();
    void closeSpinner();

    // The spinner of the step under way; none before the first.
    std::unique_ptr<cli::Spinner> _spinner;
};

}  // namespace scrollwick::lib
