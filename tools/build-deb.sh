#!/bin/sh
# Builds the Debian package zmyrk from a copy of this tree and checks it with lintian.
#   tools/build-deb.sh [OUTDIR]     (default: build/deb)
# The package is built in a scratch copy, so the tree itself gets no build products and the
# files next to it are left alone (dpkg-buildpackage writes into the parent directory). OUTDIR
# receives the .deb files, the .changes, the .buildinfo and build.log.
# Needs debhelper and dpkg-dev (lintian is used when it is installed). ZMYRK_JOBS sets the
# number of parallel build jobs (default: the number of processors).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build/deb}
mkdir -p "$out"
out=$(cd "$out" && pwd)

for tool in dpkg-buildpackage dh; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "build-deb: $tool is missing; install debhelper and dpkg-dev" >&2
    exit 1
  fi
done

version=$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zmyrk-deb.XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
src=$scratch/zmyrk-$version
mkdir "$src"

# The files of the working tree as git sees them (tracked and new, not ignored), or, outside a
# git checkout, everything but build directories.
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$root" && git ls-files -z --cached --others --exclude-standard |
    tar --null --files-from=- --ignore-failed-read -cf - 2>/dev/null) | tar -C "$src" -xf -
else
  (cd "$root" && tar --exclude='./build*' --exclude='./obj-*' --exclude=./.git -cf - .) |
    tar -C "$src" -xf -
fi

jobs=${ZMYRK_JOBS:-$(nproc 2>/dev/null || echo 2)}
echo "build-deb: building zmyrk $version (log: $out/build.log)"
if ! (cd "$src" && DEB_BUILD_OPTIONS="nocheck parallel=$jobs ${DEB_BUILD_OPTIONS:-}" \
        dpkg-buildpackage -us -uc -b) >"$out/build.log" 2>&1; then
  tail -40 "$out/build.log" >&2
  echo "build-deb: dpkg-buildpackage failed; the whole log is in $out/build.log" >&2
  exit 1
fi

rm -f "$out"/zmyrk*.deb "$out"/zmyrk*.ddeb "$out"/zmyrk_*.changes "$out"/zmyrk_*.buildinfo
for f in "$scratch"/*.deb "$scratch"/*.ddeb "$scratch"/*.changes "$scratch"/*.buildinfo; do
  [ -e "$f" ] && cp "$f" "$out"/
done
ls "$out"/zmyrk_"$version"_*.deb

if command -v lintian >/dev/null 2>&1; then
  echo "build-deb: lintian"
  lintian --fail-on error "$out"/zmyrk_"$version"_*.changes
else
  echo "build-deb: lintian is not installed; the package was not checked" >&2
fi
