#pragma once

#include "cli/Spinner.hpp"

namespace cli {

// One "." per step; for a stream that is not a terminal.
class DotSpinner : public Spinner {
public:
    using Spinner::Spinner;

    void close() override;
    void progress() override;
};

}  // namespace cli
