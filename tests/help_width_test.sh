#!/bin/sh
# Every program's --help, and the usage it gives for an option it does not know, fit a terminal
# of 80 columns: no line wider (counted in bytes, never fewer than the columns they take).
#   tests/help_width_test.sh SOURCE_DIR ZMYRK ZMYRK_REPLAY ZMYRK_BOT_KEYS ZMYRK_CHECK_LAYERS
set -u
root=${1:?usage: $0 SOURCE_DIR ZMYRK ZMYRK_REPLAY ZMYRK_BOT_KEYS ZMYRK_CHECK_LAYERS}
zmyrk=${2:?} replay=${3:?} bot_keys=${4:?} check_layers=${5:?}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
failed=0

# check COMMAND...: what it says, on either stream, is something and fits.
check() {
  "$@" </dev/null >"$out" 2>&1
  [ -s "$out" ] || { echo "FAIL: $* says nothing"; failed=1; }
  wide=$(awk 'length($0) > 80 { printf "  %d: %s\n", length($0), $0 }' "$out")
  [ -z "$wide" ] || { printf 'FAIL: %s is wider than 80:\n%s\n' "$*" "$wide"; failed=1; }
}

# The programs and the scripts a person runs, asked for their help or given a wrong option.
check "$zmyrk" --help
check "$zmyrk" --bogus
check "$replay" --help
check "$replay" --bogus
check "$bot_keys" --help
check "$bot_keys" --bogus
check "$check_layers" --help
check sh "$root/play.sh" --web --bogus
check sh "$root/tools/make-pictures.sh" --bogus
check sh "$root/tools/refresh-corpus.sh" --bogus
check sh "$root/tools/build-web.sh" --bogus
check sh "$root/tools/install-deps.sh" bogus
check sh "$root/tools/bare-check.sh" --bogus

[ "$failed" = 0 ] && echo PASS
exit "$failed"
