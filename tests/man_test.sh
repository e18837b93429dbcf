#!/bin/sh
# A manual page read in the C locale, as man shows it on a machine set up with no language: no
# formatter warnings, the options the program's --help names and no others, and (the game's page) its glyphs
# and Cyrillic texts still saying something in ASCII.
#   tests/man_test.sh PAGE PROGRAM
set -eu
page=${1:?usage: $0 docs/zmyrk.6 zmyrk}
program=${2:?usage: $0 docs/zmyrk.6 zmyrk}
command -v man >/dev/null 2>&1 || { echo "SKIP: man is not installed"; exit 77; }
fail() {
  echo "FAIL: $*"
  exit 1
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
LC_ALL=C MANWIDTH=80 man --warnings -l "$page" >"$work/page.txt" 2>"$work/warnings" ||
  fail "man cannot format the page: $(cat "$work/warnings")"
[ ! -s "$work/warnings" ] || fail "warnings in the C locale: $(cat "$work/warnings")"
LC_ALL=C tr -d '\n' <"$work/page.txt" | tr -s ' ' >"$work/flat.txt"
LC_ALL=C grep -q '[^ -~]' "$work/flat.txt" && fail "the ASCII page holds other bytes"
# The page and the program agree on the options.
"$program" --help >"$work/help" || fail "$program --help failed"
grep -o -- '--[a-z][a-z-]*' "$work/help" | sort -u | while read -r option; do
  grep -q -- "$option" "$work/page.txt" || fail "the page lacks $option, which --help names"
done
# ... and the other way: every option the page's OPTIONS holds is one --help names.
awk '/^\.SH/ { on = $2 == "OPTIONS" } on && last == ".TP" { print } { last = $0 }' "$page" |
  sed 's/\\-/-/g' | grep -o -- '--[a-z0-9][a-z0-9-]*' | sort -u | while read -r option; do
  grep -q -- "$option\([^a-z0-9-]\|$\)" "$work/help" || fail "--help lacks $option, which the page has"
done
[ "$(basename "$page")" = zmyrk.6 ] || { echo PASS; exit 0; }
grep -q '()' "$work/flat.txt" && fail "a glyph is lost in ASCII, leaving (): $(grep -o '.\{30\}()' "$work/flat.txt" | head -n 1)"
grep -q '(<>)' "$work/flat.txt" || fail "the crab is not drawn in ASCII"
grep -q '"Slozhnast'"'"' (1-9) ?"' "$work/flat.txt" || fail "the difficulty question is lost in ASCII"
grep -q '"Skorast'"'"' (1-9) ?"' "$work/flat.txt" || fail "the speed question is lost in ASCII"
grep -q 'NO_COLOR' "$work/flat.txt" || fail "the page does not say what becomes of NO_COLOR"
echo PASS
