#!/bin/sh
# The Debian package and cmake --install, from the outside:
#   tests/package_test.sh SOURCE_DIR BUILD_DIR WORK_DIR
# builds the package with tools/build-deb.sh (lintian clean of errors when lintian is there),
# unpacks it into a scratch root with dpkg -x (never into the system), checks its control fields
# and that every file is where its file list says, the manual page and the desktop entry, runs the
# unpacked command, and compares the files with what cmake --install of BUILD_DIR puts into a
# DESTDIR. Exits 77 (skipped) when debhelper or dpkg-dev is missing.
set -eu
src=$1
build=$2
work=$3

for tool in dpkg-buildpackage dh dpkg-deb; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "package_test: $tool is missing (install debhelper and dpkg-dev); skipped"
    exit 77
  fi
done

fail() {
  echo "package_test: $*" >&2
  exit 1
}

rm -rf "$work"
mkdir -p "$work"
"$src/tools/build-deb.sh" "$work/out"
# The version the changelog's top entry gives, which the program must also report.
version=$(sed -n '1s/^zmyrk (\([^)]*\)).*/\1/p' "$src/debian/changelog")
deb=$(ls "$work"/out/zmyrk_"$version"_*.deb)
[ "$(echo "$deb" | wc -l)" -eq 1 ] || fail "expected one zmyrk_$version package, found: $deb"

# Control fields: the name, the version, the section, and run dependencies worked out from the
# libraries the command links (the terminal and the sound library at least).
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = zmyrk ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)'"
[ "$(field Section)" = games ] || fail "Section is '$(field Section)'"
depends=$(field Depends)
for lib in libc6 libncursesw6 libsdl2 libpng16; do
  echo "$depends" | grep -q "$lib" || fail "Depends lacks $lib: $depends"
done
# What the replay tool's moving pictures and casts are played or made with, suggested only.
[ "$(field Suggests)" = "ffmpeg, asciinema" ] || fail "Suggests is '$(field Suggests)'"

# The files the package lists, and the files dpkg -x unpacks: the same, and where they belong.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' | sort >"$work/listed"
root=$work/root
dpkg -x "$deb" "$root"
(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | sort) >"$work/unpacked"
cmp -s "$work/listed" "$work/unpacked" ||
  fail "dpkg -x gives other files than the package lists: $(diff "$work/listed" "$work/unpacked")"
icon=usr/share/icons/hicolor/scalable/apps/zmyrk.svg
for f in usr/games/zmyrk usr/games/zmyrk-replay usr/share/man/man6/zmyrk.6.gz \
  usr/share/man/man6/zmyrk-replay.6.gz usr/share/applications/zmyrk.desktop \
  $icon usr/share/doc/zmyrk/copyright usr/share/doc/zmyrk/changelog.gz; do
  grep -qx "$f" "$work/listed" || fail "the package lacks $f; it has: $(cat "$work/listed")"
done
# Nothing else but the documentation dpkg adds (and debhelper's md5sums, which are not files).
stray=$(grep -v -e '^usr/games/zmyrk$' -e '^usr/games/zmyrk-replay$' \
  -e '^usr/share/man/man6/zmyrk\.6\.gz$' -e '^usr/share/man/man6/zmyrk-replay\.6\.gz$' \
  -e '^usr/share/applications/zmyrk\.desktop$' -e "^$icon\$" -e '^usr/share/doc/zmyrk/' \
  "$work/listed" || true)
[ -z "$stray" ] || fail "the package holds files it should not: $stray"

# Each command runs from the unpacked tree with the libraries its dependencies name, and knows
# its own version; so does its manual page.
for command in zmyrk zmyrk-replay; do
  [ -x "$root/usr/games/$command" ] || fail "usr/games/$command is not executable"
  set +e
  "$root/usr/games/$command" --version >"$work/run.out" 2>&1
  status=$?
  set -e
  [ "$status" -eq 0 ] || fail "$command --version exited $status: $(cat "$work/run.out")"
  [ "$(cat "$work/run.out")" = "$command $version" ] ||
    fail "$command --version said '$(cat "$work/run.out")', the package is $version"
  gunzip -c "$root/usr/share/man/man6/$command.6.gz" >"$work/$command.6"
  title=$(echo "$command" | tr '[:lower:]' '[:upper:]')
  head -n 1 "$work/$command.6" | grep -q "^\.TH $title 6 \".*\" \"zmyrk $version\" " ||
    fail "the manual page is not $command(6) of zmyrk $version: $(head -n 1 "$work/$command.6")"
done
# The replay tool plays a script from the package's own files.
echo "0 a 1 1 right" | "$root/usr/games/zmyrk-replay" >"$work/replay.json" ||
  fail "the packaged zmyrk-replay could not replay a script"
grep -q '"end": "blocked"' "$work/replay.json" || fail "the packaged replay said: $(head -c 200 "$work/replay.json")"

# The manual pages: every section a reader needs, and no formatting warnings.
sections_zmyrk="NAME SYNOPSIS DESCRIPTION KEYS LEVELS SETTINGS ENVIRONMENT FILES TROUBLESHOOTING"
sections_replay="NAME SYNOPSIS DESCRIPTION OPTIONS KEY_SCRIPTS FILES EXIT_STATUS EXAMPLES"
for page in "zmyrk:$sections_zmyrk:zmyrk - snake game" \
  "zmyrk-replay:$sections_replay:zmyrk-replay - replay a zmyrk game"; do
  command=${page%%:*} rest=${page#*:}
  sections=${rest%%:*} name_line=${rest#*:}
  for section in $sections; do
    section=$(echo "$section" | tr _ ' ')
    grep -q "^\.SH $section\$" "$work/$command.6" || fail "$command(6) has no $section section"
  done
  if command -v man >/dev/null 2>&1; then
    LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$work/$command.6" >"$work/man.txt" \
      2>"$work/man.err" || fail "man cannot format $command(6): $(cat "$work/man.err")"
    [ ! -s "$work/man.err" ] || fail "$command(6) formats with warnings: $(cat "$work/man.err")"
    grep -q "$name_line" "$work/man.txt" || fail "$command(6) has no NAME line"
  fi
done

# The desktop entry starts the game in a window of its own (no terminal) and sits in the games
# menu, with its icon.
desktop=$root/usr/share/applications/zmyrk.desktop
for line in '[Desktop Entry]' 'Type=Application' 'Exec=zmyrk --window' 'Icon=zmyrk' \
  'Terminal=false' 'StartupWMClass=zmyrk' 'Categories=Game;ArcadeGame;'; do
  grep -qxF "$line" "$desktop" || fail "the desktop entry lacks '$line'"
done

# The licence: the package's copyright file is the source's, machine-readable, saying Expat for
# every file, and its licence text is the LICENSE file's, word for word.
copyright=$root/usr/share/doc/zmyrk/copyright
cmp -s "$copyright" "$src/debian/copyright" || fail "the packaged copyright file is not debian/copyright"
head -n 1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "debian/copyright is not in the machine-readable format"
awk '/^Files: \*$/ { files = 1 } files && /^License: / { print $2; exit }' "$copyright" |
  grep -qx Expat || fail "debian/copyright does not put every file under the Expat licence"
words() { tr -s ' \n' '  '; }
# (The text is the indented body under a "License: Expat" line; the one in "Files: *" has none.)
awk '/^License: Expat$/ { text = 1; next }
     text && /^ / { sub(/^ /, ""); if ($0 != ".") print; n++; next }
     text { if (n) exit; text = 0 }' "$copyright" | words >"$work/licence.package"
sed -n '/^Permission is hereby granted/,$p' "$src/LICENSE" | words >"$work/licence.source"
{ [ -s "$work/licence.source" ] && cmp -s "$work/licence.package" "$work/licence.source"; } ||
  fail "the licence text in debian/copyright is not LICENSE's"

# cmake --install of the build tree: the same files, the command under the prefix's bin (or
# games, when configured so), the manual page not yet compressed.
dest=$work/destdir
DESTDIR=$dest cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 ||
  fail "cmake --install failed: $(cat "$work/install.log")"
(cd "$dest" && find . -type f | sed 's|^\./||' | sort) >"$work/installed"
sed -e 's|^usr/bin/|usr/games/|' -e 's|\.6$|.6.gz|' "$work/installed" | sort \
  >"$work/installed.as-package"
grep -v '^usr/share/doc/zmyrk/' "$work/listed" >"$work/listed.own"
cmp -s "$work/installed.as-package" "$work/listed.own" ||
  fail "cmake --install and the package differ: $(diff "$work/installed.as-package" "$work/listed.own")"
for command in zmyrk zmyrk-replay; do
  cmp -s "$dest/usr/share/man/man6/$command.6" "$work/$command.6" ||
    fail "the installed $command(6) differs from the package's"
done
cmp -s "$dest/usr/share/applications/zmyrk.desktop" "$desktop" ||
  fail "the installed desktop entry differs from the package's"
cmp -s "$dest/$icon" "$root/$icon" || fail "the installed icon differs from the package's"
grep -q '^<svg ' "$root/$icon" || fail "the icon is not an SVG picture"
echo "package_test: $(basename "$deb") and cmake --install agree"
