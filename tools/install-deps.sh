#!/bin/sh
# Installs what zmyrk needs to build, test and play, when it is missing: Debian packages with
# apt-get, and for the browser test and the JavaScript checks the npm packages pinned in
# test_support/web/package-lock.json.
# Usage: tools/install-deps.sh [build|web|test]
#   build  the game       web  also the web page (emscripten, node, rsvg-convert for its icons)
#   test   everything the test suite needs, the web page and its browser test included
set -eu
mode=${1:-build}
root=$(cd "$(dirname "$0")/.." && pwd)

# console-cyrillic: the 8 x 16 font the VGA renderer embeds; libpng-dev: zmyrk-replay --png;
# libgif-dev and libwebp-dev: its --gif and --webp; zlib1g-dev and nettle-dev: its --link
# (raw deflate) and the ids of its games (SHA-256);
# libx11-dev: the window's own handlers for a window or display that vanishes (and the tests'
# helper that closes the window as a window manager would).
# For the tests: xvfb, xdotool
# and imagemagick run the window under a private X server, type on it and read it back.
want="cmake ninja-build g++ pkg-config libncurses-dev libsdl2-dev libx11-dev libpng-dev libgif-dev libwebp-dev zlib1g-dev nettle-dev console-cyrillic"
case $mode in
  build) ;;
  web) want="$want emscripten librsvg2-bin" ;;
  test)
    # build-essential: dpkg-buildpackage (the package test) will not build without it.
    want="$want build-essential libgtest-dev libgmock-dev libbenchmark-dev tmux clang libclang-rt-14-dev debhelper dpkg-dev lintian clang-format git shellcheck"
    want="$want xvfb xdotool imagemagick"
    # zmyrk-replay --mp4 runs ffmpeg (its test reads the video back with ffprobe); --cast is
    # played back by asciinema; --webp is decoded by Pillow too and checked by webpinfo.
    want="$want ffmpeg asciinema python3-pil webp"
    # locales: localedef makes a German locale for the player's bar in a decimal comma's land.
    want="$want locales"
    want="$want emscripten librsvg2-bin chromium firefox-esr" ;;
  *) echo "usage: tools/install-deps.sh [build|web|test]" >&2; exit 2 ;;
esac

missing=""
for p in $want; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
# node and npm may come from elsewhere than Debian's packages; only their commands matter.
if [ "$mode" != build ]; then
  command -v node >/dev/null 2>&1 || missing="$missing nodejs"
  [ "$mode" = test ] && { command -v npm >/dev/null 2>&1 || missing="$missing npm"; }
fi

if [ -n "$missing" ]; then
  if [ "$(id -u)" -eq 0 ]; then
    sudo=""
  elif command -v sudo >/dev/null 2>&1; then
    sudo="sudo"
  else
    echo "zmyrk: these packages are missing and I cannot install them without root:$missing" >&2
    exit 1
  fi
  echo "zmyrk: installing$missing"
  install() {
    # shellcheck disable=SC2086  # $missing is a list of names, one word each
    $sudo apt-get update -qq &&
      DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
  }
  # The archive sometimes does not answer; one more try after a pause.
  install || { echo "zmyrk: apt-get failed, trying once more" >&2; sleep 15; install; }
fi

# The browser test's driver and the JavaScript checks (prettier, eslint: tools/check-js.sh),
# exactly as the lockfile pins them (never a browser download: the test drives Debian's
# chromium). Installed again only when the lockfile has changed; without the registry the
# browser test skips and says why.
if [ "$mode" = test ]; then
  web=$root/test_support/web
  if [ ! -f "$web/node_modules/.package-lock.json" ] ||
     [ -n "$(find "$web/package-lock.json" -newer "$web/node_modules/.package-lock.json")" ]; then
    echo "zmyrk: installing the browser test's npm packages"
    (cd "$web" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --prefer-offline --no-audit --no-fund) ||
      echo "zmyrk: npm ci failed; the browser test will be skipped" >&2
  fi
fi
