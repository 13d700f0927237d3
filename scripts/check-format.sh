#!/usr/bin/env bash
# Fails when a C++ file under src, tests, bench or fuzz is not laid out as the root
# .clang-format wants, and names the places.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
# find rather than git ls-files, so that it also works on an unpacked tarball.
if ! find src tests bench fuzz -type f \( -name '*.cpp' -o -name '*.hpp' \) -print0 | sort -z |
  xargs -0 -r clang-format --dry-run --Werror --style=file; then
  echo "Formatting check failed; fix with: clang-format -i --style=file FILE..." >&2
  exit 1
fi
