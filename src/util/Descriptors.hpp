#pragma once

#include <cstddef>

namespace util {

// How many more files this process may open now: its limit less what it has open. Zero when
// that cannot be told (as when no descriptor is left to look with).
std::size_t spareFileDescriptors();

}  // namespace util
