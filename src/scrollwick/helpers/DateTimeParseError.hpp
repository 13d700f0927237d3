#pragma once

#include "util/Exceptions.hpp"

namespace scrollwick::helpers {

// A text that is not a date or date-time of the form the parser expects.
class DateTimeParseError : public util::Error {
public:
    using util::Error::Error;
};

}  // namespace scrollwick::helpers
