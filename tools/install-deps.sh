#!/bin/sh
# Installs the Debian packages zmyrk needs to build, test and play, when they are missing.
# Usage: tools/install-deps.sh [build|test]   (test adds what the test suite needs)
set -eu

# console-cyrillic: the 8 x 16 font the VGA renderer embeds; libpng-dev: zmyrk-replay --png.
want="cmake ninja-build g++ pkg-config libncurses-dev libsdl2-dev libpng-dev console-cyrillic"
if [ "${1:-build}" = test ]; then
  want="$want libgtest-dev libgmock-dev libbenchmark-dev tmux clang libclang-rt-14-dev debhelper dpkg-dev lintian clang-format git"
fi

missing=""
for p in $want; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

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
  $sudo apt-get update -qq &&
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
}
# The archive sometimes does not answer; one more try after a pause.
install || { echo "zmyrk: apt-get failed, trying once more" >&2; sleep 15; install; }
