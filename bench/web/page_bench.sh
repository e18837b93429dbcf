#!/bin/sh
# Builds the web page and the native zmyrk-replay, then prints the page's figures
# (bench/web/page_bench.js): bench/web/page_bench.sh [BUILD_DIR]   (default build/bench-web)
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/bench-web}
cmake -S "$root" -B "$build/native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DZMYRK_BENCH=OFF >/dev/null
cmake --build "$build/native" --target zmyrk-replay >/dev/null
"$root/tools/build-web.sh" --tree "$build/emscripten" "$build/web"
exec node "$root/bench/web/page_bench.js" "$build/web" "$build/native/apps/zmyrk-replay"
