#!/bin/sh
# Runs every libFuzzer target of a fuzz build for a bounded time, each from its seed corpus.
#   tools/fuzz.sh BUILD_DIR [SECONDS]      e.g. tools/fuzz.sh build/fuzz 600
# New inputs go to a scratch corpus, never into the repository; a finding is copied to
# fuzz-findings/ and fails the run.
set -eu
dir=$1
seconds=${2:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
found=no
for target in "$dir"/tests/fuzz/*_fuzz; do
  [ -x "$target" ] || continue
  found=yes
  name=$(basename "$target" _fuzz)
  scratch=$(mktemp -d)
  mkdir -p "$scratch/corpus" "$scratch/artifacts"
  echo "fuzzing $name for $seconds s"
  status=0
  "$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$scratch/artifacts/" "$scratch/corpus" "$root/tests/fuzz/corpus/$name" \
    >"$scratch/log" 2>&1 || status=$?
  grep -E "DONE|stat::number_of_executed_units|stat::peak_rss_mb" "$scratch/log" || true
  if [ "$status" -ne 0 ] || [ -n "$(ls "$scratch/artifacts")" ]; then
    tail -40 "$scratch/log" >&2
    { mkdir -p fuzz-findings && cp "$scratch"/artifacts/* fuzz-findings/; } 2>/dev/null || true
    echo "fuzz target $name found a problem (exit $status); reproducers in fuzz-findings/" >&2
    rm -rf "$scratch"
    exit 1
  fi
  rm -rf "$scratch"
done
[ "$found" = yes ] || { echo "no fuzz targets in $dir" >&2; exit 1; }
