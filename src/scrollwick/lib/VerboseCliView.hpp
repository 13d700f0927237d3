#pragma once

#include "scrollwick/lib/Scrollwick.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <iostream>
#include <string>
#include <string_view>

namespace scrollwick::lib {

// Prints a run on the console: one line per step, per earlier note found and per
// conversation skipped or written, a block on standard error for each write failure, and
// the results summary at the end, after which the console layer is removed.
class VerboseCliView : public Scrollwick::View {
public:
    using Event = Scrollwick::Event;

    void accept(Event event, const State& state) override;

protected:
    // The steps that the terse view shows differently.
    virtual void convExported(Event event, const State& state);
    virtual void convListFinished(Event event, const State& state);
    virtual void convListStarted(Event event, const State& state);
    virtual void prevExportFinished(Event event, const State& state);
    virtual void prevExportFound(Event event, const State& state);
    virtual void prevExportStarted(Event event, const State& state);
    virtual void printSkippedConversation(const State& state, const std::string& message);

    // The failure block of one write failure, on standard error.
    void warn(const Scrollwick::Error& error);
    // The results summary; removes the console layer afterwards.
    void exportFinished(Event event, const State& state);

    // Writes the formatted text to standard output as one write.
    template <typename... Args>
    void out(fmt::format_string<Args...> format, Args&&... args) {
        outStyled(fmt::format(format, std::forward<Args>(args)...));
    }
    // Writes text with style sequences to standard output as one write.
    void outStyled(std::string_view text);

    // "" for 1, "s" for every other count.
    static std::string maybeS(std::int32_t count);
};

}  // namespace scrollwick::lib
