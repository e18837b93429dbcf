#!/bin/sh
# Builds the web page, the native zmyrk-replay and board_bench, makes a board of a thousand bot
# games with their screen lines (board_bench --make) and prints the board page's time to check
# it against zmyrk-replay --board's, in chromium and in firefox-esr (bench/web/board_bench.js):
#   bench/web/board_bench.sh [BUILD_DIR [BOARD]]   (default build/bench-web; BOARD: check that
#                                                   file instead of making one; ZMYRK_JOBS=N
#                                                   builds with N jobs)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/bench-web}
cmake -S "$root" -B "$build/native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DZMYRK_BENCH=ON >/dev/null
cmake --build "$build/native" ${ZMYRK_JOBS:+-j "$ZMYRK_JOBS"} --target zmyrk-replay board_bench \
  >/dev/null
"$root/tools/build-web.sh" --tree "$build/emscripten" "$build/web"
board=${2:-}
if [ -z "$board" ]; then
  board=$build/board.txt
  "$build/native/bench/board_bench" --make "$board"
fi
for browser in chromium firefox; do
  # A browser that is not installed is skipped (status 77, saying so).
  ZMYRK_BROWSER=$browser node "$root/bench/web/board_bench.js" "$build/web" \
    "$build/native/apps/zmyrk-replay" "$board" || [ $? -eq 77 ]
done
