/*
 * Writes one dot per step and a line break at close.
 */
#include "cli/DotSpinner.hpp"

namespace cli {

void DotSpinner::close() { write("\n", 1); }

void DotSpinner::progress() { write(".", 1); }

}  // namespace cli
