# The calm victory in a terminal, as a player sees it: the victory box's colours sampled off the
# pane, as often as tmux answers, while a demo plays through its flashing to its end. As the
# game drew it the box changes colour many times a second; with --calm no colour stands less
# than 334 ms, and the screen left above the prompt is the game's last one all the same. The
# demo's recordings with and without --calm hold the same keys and screen lines, and replay to
# them.
#   calm_test.sh ZMYRK ZMYRK_REPLAY VICTORY.keys
. "$(dirname "$0")/lib.sh"
REPLAY=${2:?usage: $0 zmyrk zmyrk-replay victory.keys}
VICTORY=${3:?usage: $0 zmyrk zmyrk-replay victory.keys}

# A moment of VICTORY's clock just before its victory box shows (at 6:04.161); the box flashes
# for 3.75 s from there and the demo ends.
BEFORE=6:04
WATCH_MS=2500
# A colour the terminal shows may reach the pane a little late, on top of a sample's own lag.
LAG_MS=20

now_ms() { date +%s%3N; }
box_style() { style_of "ВЫЕГРАЛ"; }
# watch_box OUT: plays the demo opened paused at BEFORE and, from the first sample that sees the
# box, writes to OUT one line a change of the colours of its title's first letter for WATCH_MS:
# "MS fg=F bg=B bold=0", MS since that sample. The longest gap between two samples goes to
# OUT.gap.
watch_box() {
  wait_until "the demo paused at $BEFORE" pane_has "■ $BEFORE/"
  tm send-keys -t game Space
  : >"$1"
  last=absent
  start=
  previous=
  gap=0
  waited=$(now_ms)
  while :; do
    style=$(box_style)
    t=$(now_ms)
    [ -z "$previous" ] || [ $((t - previous)) -le "$gap" ] || gap=$((t - previous))
    previous=$t
    if [ "$style" != absent ] && [ -z "$start" ]; then
      start=$t
    elif [ -z "$start" ]; then
      [ $((t - waited)) -lt 10000 ] || fail "no victory box"
      continue
    fi
    [ "$style" = "$last" ] || echo "$((t - start)) $style" >>"$1"
    last=$style
    [ $((t - start)) -lt "$WATCH_MS" ] || break
  done
  echo "$gap" >"$1.gap"
}

# run_victory NAME [OPTION]: the demo played to its end with OPTION, watched into WORK/NAME, its
# recording WORK/NAME.keys, the style the box is left in after the game WORK/NAME.last.
run_victory() {
  GAME_ARGS="--mute ${2:-} --demo $VICTORY --at $BEFORE --record $WORK/$1.keys"
  start_game
  watch_box "$WORK/$1"
  expect_clean_exit 0
  [ ! -s "$WORK/stderr" ] || fail "standard error: $(cat "$WORK/stderr")"
  box_style >"$WORK/$1.last"
}

run_victory fast
changes=$(wc -l <"$WORK/fast")
[ "$changes" -gt $((WATCH_MS / 100)) ] ||
  fail "as the game drew it, the box changed colour only $changes times in $WATCH_MS ms"

run_victory calm --calm
changes=$(wc -l <"$WORK/calm")
[ "$changes" -ge 4 ] || fail "calm, the box changed colour $changes times: $(cat "$WORK/calm")"
# Each change is seen at most a sample's gap late, so a colour seen for less than the hold
# less that gap stood less than the hold.
least=$((334 - $(cat "$WORK/calm.gap") - LAG_MS))
awk -v least="$least" 'NR > 1 && $1 - ms < least { bad = 1 } { ms = $1 } END { exit bad }' \
  "$WORK/calm" || fail "calm, a colour stood less than $least ms: $(cat "$WORK/calm")"
# The flashing over, the last colours are the game's.
[ "$(cat "$WORK/calm.last")" = "$(cat "$WORK/fast.last")" ] ||
  fail "calm, the box was left $(cat "$WORK/calm.last"), the game's is $(cat "$WORK/fast.last")"

# The same keys and screen lines (the header names the file and the moment), replaying to them.
for run in fast calm; do
  grep -v -e '^# zmyrk-replay ' -e '^# started at ' "$WORK/$run.keys" >"$WORK/$run.lines"
done
grep -q '^# screen ' "$WORK/calm.lines" || fail "the recording has no screen lines"
cmp -s "$WORK/fast.lines" "$WORK/calm.lines" ||
  fail "the recordings differ: $(diff "$WORK/fast.lines" "$WORK/calm.lines" | head -5)"
"$REPLAY" "$WORK/calm.keys" >"$WORK/replay.json" 2>"$WORK/replay.err" ||
  fail "the replay: $(cat "$WORK/replay.err")"
[ ! -s "$WORK/replay.err" ] || fail "the replay said: $(cat "$WORK/replay.err")"
grep -q '"end": "victory"' "$WORK/replay.json" || fail "the replay has no victory"
shortest=$(awk 'NR > 1 && (!m || $1 - ms < m) { m = $1 - ms } { ms = $1 } END { print m }' "$WORK/calm")
echo "in $WATCH_MS ms: $(wc -l <"$WORK/fast") colours as drawn, $(wc -l <"$WORK/calm") calm," \
  "the shortest $shortest ms (samples at most $(cat "$WORK/calm.gap") ms apart)"
echo PASS
