#!/bin/sh
# Sets up what is missing, builds zmyrk (and zmyrk-replay beside it, build/play/apps/) and
# starts it in this terminal; options go to the game (./play.sh --help lists them).
#   ./play.sh --web    the game as a web page instead, served on 127.0.0.1 until Ctrl+C
set -eu
here=$(pwd)
cd "$(dirname "$0")"
root=$(pwd)
if [ "${1:-}" = --web ]; then
  [ $# -eq 1 ] || { echo "usage: ./play.sh --web   (the web page takes no options)" >&2; exit 2; }
  tools/install-deps.sh web
  echo "zmyrk: building the web page (a minute the first time)..."
  tools/build-web.sh
  exec node tools/serve-web.js build/web
fi
tools/install-deps.sh build
log=build/play-build.log
mkdir -p build
echo "zmyrk: building (a minute the first time)..."
if ! { cmake -S . -B build/play -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
         -DZMYRK_BENCH=OFF &&
       cmake --build build/play -j "$(nproc 2>/dev/null || echo 2)" --target zmyrk zmyrk-replay; } >"$log" 2>&1; then
  tail -30 "$log" >&2
  echo "zmyrk: the build failed; the whole log is in $log" >&2
  exit 1
fi
# From where we were started, so that a file named in the options is where the user meant.
cd "$here"
exec "$root/build/play/apps/zmyrk" "$@"
