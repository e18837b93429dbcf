# zmyrk-replay on a terminal: a long export shows one line of progress on standard error while
# it runs, rewritten in place at most ten times a second, and erased at the end; the JSON on
# standard output is the same, and with standard error not a terminal nothing is written there.
# Usage: replay_progress_test.sh path/to/zmyrk-replay path/to/long.keys
. "$(dirname "$0")/lib.sh"

REPLAY=$ZMYRK
KEYS=${2:?usage: $0 zmyrk-replay long.keys}

# A 14-minute game as a GIF at twice the size: seconds of work.
"$REPLAY" --scale 2 --gif "$WORK/game.gif" "$KEYS" >"$WORK/want.json" 2>"$WORK/quiet" ||
  fail "the export failed"
[ -s "$WORK/quiet" ] && fail "standard error is no terminal, yet it got: $(cat "$WORK/quiet")"

# The tool starts once every byte the pane is sent is being kept.
cat >"$WORK/run.sh" <<RUN
until [ -e "$WORK/go" ]; do sleep 0.05; done
start=\$(date +%s.%N)
"$REPLAY" --scale 2 --gif "$WORK/game.gif" "$KEYS" >"$WORK/got.json"
echo \$? >"$WORK/status"
echo "\$start \$(date +%s.%N)" >"$WORK/times"
exec sleep 3600
RUN
tm new-session -d -s game -x 100 -y 5 "sh $WORK/run.sh" || fail "tmux cannot start a session"
tm pipe-pane -t game -o "cat >'$WORK/bytes'"
touch "$WORK/go"
wait_until "the progress line" pane_has "% of the game"
pane | head -1 | grep -Eq '^zmyrk-replay: [0-9]+% of the game(, [0-9:]+ left)?$|finishing$' ||
  fail "not the progress line: $(pane | head -1)"
PATIENCE=1200 wait_until "the export to end" test -s "$WORK/status"
[ "$(cat "$WORK/status")" = 0 ] || fail "status $(cat "$WORK/status")"
cmp -s "$WORK/want.json" "$WORK/got.json" || fail "the JSON differs on a terminal"
pane | grep -q '[^ ]' && fail "the line was not erased: $(pane | head -1)"

# At most ten lines a second, each begun and ended at the start of the line; never a newline.
lines=$(grep -o 'of the game' "$WORK/bytes" | wc -l)
seconds=$(awk '{ print int($2 - $1) + 1 }' "$WORK/times")
if [ "$lines" -lt 1 ] || [ "$lines" -gt $((10 * seconds + 1)) ]; then
  fail "$lines progress lines in about $seconds s"
fi
[ "$(tr -cd '\n' <"$WORK/bytes" | wc -c)" -eq 0 ] || fail "a newline on the terminal"
echo "PASS: $lines progress lines in about $seconds s, erased at the end"
