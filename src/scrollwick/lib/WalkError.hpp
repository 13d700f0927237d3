#pragma once

#include "util/Exceptions.hpp"

namespace scrollwick::lib {

// A folder below the walked directory cannot be listed, or an entry's kind cannot be told.
// Not a read failure of a note: the walk itself broke off.
class WalkError : public util::Error {
public:
    using util::Error::Error;
};

}  // namespace scrollwick::lib
