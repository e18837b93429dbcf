# What cannot work is refused before anything is drawn: one line on standard error, exit status
# 1, the terminal untouched. A usage error says why in one line, then the usage, status 2.
. "$(dirname "$0")/lib.sh"

pane_blank() { ! pane | grep -q '[^ ]'; }

# refused STATUS TEXT [usage]: the game ended at once with STATUS and one line containing TEXT
# (with "usage", followed by the usage, its lines after the first indented).
refused() {
  expect_clean_exit "$1"
  said=$(grep -v '^usage: \|^  ' "$WORK/stderr")
  [ "$(printf '%s\n' "$said" | wc -l)" -eq 1 ] || fail "want one line on standard error: $said"
  if [ "${3:-}" = usage ]; then
    grep -q '^usage: zmyrk ' "$WORK/stderr" || fail "a usage error without the usage"
  fi
  printf '%s\n' "$said" | grep -qF -- "$2" || fail "standard error lacks \"$2\": $said"
  pane_blank || fail "something was drawn before the refusal"
}

# start_with WRAP ARGS REDIRECT [TERM]
start_with() {
  GAME_WRAP=$1 GAME_ARGS=$2 GAME_REDIRECT=$3
  start_game "${4:-tmux-256color}"
  GAME_WRAP='' GAME_ARGS='' GAME_REDIRECT=''
}

start_with "env -u TERM" "" ""
refused 1 "TERM is not set"
start_with "" "" "" no-such-terminal
refused 1 "unknown terminal type \"no-such-terminal\""
start_with "" "" "" vt100
refused 1 "has no colours"
start_with "" "" "" dumb
refused 1 "cannot move its cursor"
start_with "" "" "</dev/null"
refused 1 "standard input is not a terminal"
start_with "" "" ">$WORK/stdout"
refused 1 "standard output is not a terminal"
[ -s "$WORK/stdout" ] && fail "output written to a file that is not a terminal"
start_with "" "--bogus" ""
refused 2 "zmyrk: unknown option '--bogus'" usage
start_with "" "--record" ""
refused 2 "--record wants a file name" usage
start_with "" "--demo $WORK/no-such-script" ""
refused 2 "cannot open"
start_with "" "--demo $WORK" ""
refused 2 "it is a directory, not a key script"
grep -q "usage:" "$WORK/stderr" && fail "a script that cannot be played is no usage error"
start_with "" "--demo /dev/zero" ""
refused 2 "line 1 is longer than 4096 bytes"

# --help and --version answer on standard output, with no terminal needed.
for opt in --help --version; do
  "$ZMYRK" $opt </dev/null >"$WORK/out" 2>"$WORK/err" || fail "$opt exited $?"
  [ -s "$WORK/err" ] && fail "$opt wrote to standard error: $(cat "$WORK/err")"
done
grep -q "^zmyrk [0-9][0-9.]*$" "$WORK/out" || fail "--version said: $(cat "$WORK/out")"
# ... and say so when it cannot be written.
for opt in --help --version; do
  "$ZMYRK" $opt </dev/null >/dev/full 2>"$WORK/err" && fail "$opt to /dev/full exited 0"
  grep -qx "zmyrk: cannot write standard output: No space left on device" "$WORK/err" ||
    fail "$opt to /dev/full said: $(cat "$WORK/err")"
done
"$ZMYRK" --help </dev/null | grep -q -- "--record FILE" || fail "--help lacks the options"
echo PASS
