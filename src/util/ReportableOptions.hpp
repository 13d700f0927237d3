#pragma once

#include <string>

namespace util {

// The options of a run as the error report prints them. The keep command implements it;
// the reporter needs nothing else of the options.
class ReportableOptions {
public:
    virtual ~ReportableOptions() = default;
    // The options block: one line per option, each ending with "\n".
    virtual std::string toString() const = 0;
};

}  // namespace util
