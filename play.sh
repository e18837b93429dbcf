#!/bin/sh
# Sets up what is missing, builds zmyrk and starts it in this terminal; options go to the game
# (./play.sh --help lists them).
set -eu
here=$(pwd)
cd "$(dirname "$0")"
root=$(pwd)
tools/install-deps.sh build
log=build/play-build.log
mkdir -p build
echo "zmyrk: building (a minute the first time)..."
if ! { cmake -S . -B build/play -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
         -DZMYRK_BENCH=OFF &&
       cmake --build build/play -j "$(nproc 2>/dev/null || echo 2)" --target zmyrk; } >"$log" 2>&1; then
  tail -30 "$log" >&2
  echo "zmyrk: the build failed; the whole log is in $log" >&2
  exit 1
fi
# From where we were started, so that a file named in the options is where the user meant.
cd "$here"
exec "$root/build/play/tools/zmyrk" "$@"
