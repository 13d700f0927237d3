#!/usr/bin/env bash
# Installs what is missing, builds, and runs scrollwick. Without arguments it converts the
# bundled sample export into ./out/sample-vault; with arguments it passes them to the tool.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
SW_WITH_CLANG=0 "$here/scripts/deps.sh"
"$here/scripts/build.sh" "$here/build/release" -DSCROLLWICK_TESTS=OFF -DSCROLLWICK_BENCH=OFF >/dev/null
bin="$here/build/release/src/scrollwick"
if [ $# -eq 0 ]; then
  mkdir -p "$here/out/sample-vault"
  exec "$bin" keep "$here/examples/sample-export.zip" "$here/out/sample-vault"
fi
exec "$bin" "$@"
