#pragma once

#include "util/Exceptions.hpp"

namespace scrollwick::lib {

// The export archive lacks the entry that a run needs. Not a read failure: the archive
// itself was read.
class MissingEntryError : public util::Error {
public:
    using util::Error::Error;
};

}  // namespace scrollwick::lib
