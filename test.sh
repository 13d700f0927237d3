#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$here/scripts/deps.sh"
"$here/scripts/check-format.sh"
# Every build here treats warnings as errors; a plain cmake build does not.
"$here/scripts/build.sh" "$here/build/release" -DSCROLLWICK_WERROR=ON -DSCROLLWICK_TESTS=ON \
  -DSCROLLWICK_BENCH=ON
ctest --test-dir "$here/build/release" --output-on-failure -j "$(nproc)"

# The whole suite once more under AddressSanitizer and UndefinedBehaviorSanitizer.
# SW_SANITIZE=0 skips it.
if [ "${SW_SANITIZE:-1}" = 1 ]; then
  "$here/scripts/build.sh" "$here/build/sanitize" -DSCROLLWICK_WERROR=ON -DSCROLLWICK_SANITIZE=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSCROLLWICK_BENCH=OFF
  # LeakSanitizer cannot run everywhere (for example under ptrace in some containers).
  leaks=0
  probe="$(mktemp -d)"
  if echo 'int main() { return 0; }' | c++ -fsanitize=address -x c++ - -o "$probe/probe" 2>/dev/null &&
    ASAN_OPTIONS=detect_leaks=1 "$probe/probe" >/dev/null 2>&1; then
    leaks=1
  fi
  rm -rf "$probe"
  ASAN_OPTIONS="detect_leaks=$leaks:strict_string_checks=1" \
    UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
    ctest --test-dir "$here/build/sanitize" --output-on-failure -j "$(nproc)"
fi

# The tests of the run and of the binding, whose work is spread over threads, under
# ThreadSanitizer. SW_TSAN=0 skips it.
if [ "${SW_TSAN:-1}" = 1 ]; then
  "$here/scripts/build.sh" "$here/build/tsan" -DSCROLLWICK_WERROR=ON -DSCROLLWICK_TSAN=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSCROLLWICK_BENCH=OFF
  TSAN_OPTIONS="halt_on_error=1" ctest --test-dir "$here/build/tsan" --output-on-failure -j "$(nproc)"
fi

# A short run of every fuzz target, when clang is there to build them. SW_FUZZ_SECONDS sets
# the time of each target (they run side by side); 0 skips the step.
fuzz_seconds="${SW_FUZZ_SECONDS:-5}"
if [ "$fuzz_seconds" != 0 ] && command -v clang++ >/dev/null; then
  CXX=clang++ cmake -S "$here" -B "$here/build/fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSCROLLWICK_WERROR=ON -DSCROLLWICK_FUZZ=ON -DSCROLLWICK_TESTS=OFF -DSCROLLWICK_BENCH=OFF >/dev/null
  cmake --build "$here/build/fuzz" -j "$(nproc)" --target fuzz_targets
  "$here/scripts/fuzz.sh" "$here/build/fuzz" "$fuzz_seconds"
fi
