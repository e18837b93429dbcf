#!/bin/sh
# Builds the game as a web page with Debian's emscripten: index.html with zmyrk.js and
# zmyrk.wasm (for any static web server; with the web app manifest, its icons and the service
# worker that lets it play offline), and zmyrk-single.html, the whole page in one file that
# opens straight from disk.
#   tools/build-web.sh [--tree DIR] [OUT_DIR]
#     OUT_DIR      where the page goes (default build/web)
#     --tree DIR   the emscripten build tree (default build/emscripten)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
tree=$root/build/emscripten
out=$root/build/web
while [ $# -gt 0 ]; do
  case $1 in
    --tree) tree=$2; shift ;;
    -*) echo "usage: tools/build-web.sh [--tree DIR] [OUT_DIR]" >&2; exit 2 ;;
    *) out=$1 ;;
  esac
  shift
done

if ! command -v emcmake >/dev/null 2>&1 || ! command -v node >/dev/null 2>&1 ||
   ! command -v rsvg-convert >/dev/null 2>&1; then
  echo "build-web: emscripten, node and rsvg-convert are needed (tools/install-deps.sh web installs them)" >&2
  exit 1
fi
# Debian's emscripten runs its JavaScript optimizer under node, which must find Debian's acorn.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

mkdir -p "$tree"
log=$tree/build-web.log
if ! { emcmake cmake -S "$root" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release \
         -DBUILD_TESTING=OFF -DZMYRK_BENCH=OFF -DZMYRK_WERROR=ON &&
       cmake --build "$tree" -j "${ZMYRK_JOBS:-$(nproc 2>/dev/null || echo 2)}" --target zmyrk-page; } \
     >"$log" 2>&1; then
  tail -30 "$log" >&2
  echo "build-web: the build failed; the whole log is in $log" >&2
  exit 1
fi

mkdir -p "$out"
for f in index.html zmyrk.js zmyrk.wasm manifest.webmanifest zmyrk.svg icon-192.png icon-512.png \
         sw.js zmyrk-single.html board.html zmyrk-board.js zmyrk-check.js zmyrk-check.wasm \
         zmyrk-board-single.html; do
  cp "$tree/web/$f" "$out/$f.tmp" && mv "$out/$f.tmp" "$out/$f"
done
echo "build-web: the page is in $out: index.html (with zmyrk.js, zmyrk.wasm), zmyrk-single.html, board.html"
