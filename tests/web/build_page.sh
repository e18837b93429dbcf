#!/bin/sh
# The browser tests' set-up: builds the web page into BUILD_DIR/web (tree BUILD_DIR/emscripten).
#   build_page.sh SOURCE_DIR BUILD_DIR
# Exits 77 (skipped) when emscripten or node is not installed here.
set -eu
src=$1
build=$2
for tool in emcmake node rsvg-convert; do
  if ! command -v $tool >/dev/null 2>&1; then
    echo "skipped: $tool is not installed (tools/install-deps.sh test installs emscripten, node and rsvg-convert)"
    exit 77
  fi
done
ZMYRK_JOBS=${ZMYRK_JOBS:-2} exec "$src/tools/build-web.sh" --tree "$build/emscripten" "$build/web"
