#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for the given number of seconds, side by side, one
# core each, and prints the executions per target.
#
#   scripts/fuzz.sh BUILD_DIR SECONDS [TARGET ...]
#
# BUILD_DIR is configured with CXX=clang++ -DSCROLLWICK_FUZZ=ON and built (target
# fuzz_targets). The seeds are assembled afresh into BUILD_DIR/fuzz-seeds from fuzz/seeds.py,
# the sample exports and, where the workplace has them, the real exports beside the clone
# (../shared/realdata); what the fuzzers find grows in BUILD_DIR/fuzz-corpus, inputs that
# break a target land in BUILD_DIR/fuzz-artifacts and each run's output in BUILD_DIR/fuzz-logs.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ $# -lt 2 ]; then
  echo "usage: $0 BUILD_DIR SECONDS [TARGET ...]" >&2
  exit 2
fi
build="$(cd "$1" && pwd)"
seconds="$2"
shift 2
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(fuzz_conversations fuzz_front_matter fuzz_demote_headings fuzz_is_json fuzz_filename
    fuzz_export_archive fuzz_deflate_check)
fi

declare -A dictionary=(
  [fuzz_conversations]=json.dict
  [fuzz_is_json]=json.dict
  [fuzz_demote_headings]=markdown.dict
  [fuzz_front_matter]=front_matter.dict
  [fuzz_filename]=filename.dict
  [fuzz_export_archive]=zip.dict
)

# A clone outside the workplace has no real exports: seed from what there is.
shopt -s nullglob
exports=("$here/../shared/realdata"/*.json "$here/examples"/*.json "$here/examples"/*.zip)
shopt -u nullglob
rm -rf "$build/fuzz-seeds"
python3 "$here/fuzz/seeds.py" "$build/fuzz-seeds" "${exports[@]}"
mkdir -p "$build/fuzz-corpus" "$build/fuzz-artifacts" "$build/fuzz-logs"

export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"

pids=()
for target in "${targets[@]}"; do
  binary="$build/fuzz/$target"
  if [ ! -x "$binary" ]; then
    echo "$target: not built in $build" >&2
    exit 2
  fi
  mkdir -p "$build/fuzz-corpus/$target" "$build/fuzz-seeds/$target"
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
    -artifact_prefix="$build/fuzz-artifacts/$target-")
  if [ -n "${dictionary[$target]:-}" ]; then
    options+=(-dict="$here/fuzz/${dictionary[$target]}")
  fi
  "$binary" "${options[@]}" "$build/fuzz-corpus/$target" "$build/fuzz-seeds/$target" \
    >"$build/fuzz-logs/$target.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  target="${targets[$i]}"
  status=0
  wait "${pids[$i]}" || status=$?
  log="$build/fuzz-logs/$target.log"
  runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
  if [ "$status" -eq 0 ]; then
    printf '%-24s %12s executions, no finding\n' "$target" "${runs:-?}"
  else
    failed=1
    printf '%-24s FAILED (status %s), see %s\n' "$target" "$status" "$log"
    grep -E 'ERROR|Property broken|SUMMARY|Test unit written' "$log" | head -n 5 | sed 's/^/    /'
  fi
done
exit "$failed"
