# --calm in the window, as a player sees it: a cell of the victory box sampled off the window, as
# often as the X server answers, while a demo plays through the flashing. As the game drew it
# the box changes colour many times a second; with --calm no colour stands less than 334 ms,
# and the window is left on the game's own last screen all the same.
#   calm_test.sh ZMYRK ZMYRK_REPLAY X_CLOSE VICTORY.keys
. "$(dirname "$0")/lib.sh"
VICTORY=${4:?usage: $0 zmyrk zmyrk-replay x_close victory.keys}

# A moment of VICTORY's clock just before its victory box shows (at 6:04.161); the box flashes
# for 3.75 s from there and the demo ends. The samples are taken from WATCH_FROM_MS after the
# demo plays on to WATCH_UNTIL_MS, well inside the flashing.
BEFORE=6:04
WATCH_FROM_MS=600
WATCH_UNTIL_MS=3200
# A colour the window shows may reach the X server a little late, on top of a sample's own lag.
LAG_MS=20
# The cell at column 31, row 10 of the screen (the box's top edge), three cells wide.
CELLS=27x16+270+144

now_ms() { date +%s%3N; }
cell_colour() {
  import -window "$WINDOW" -crop "$CELLS" png:- 2>/dev/null | convert png:- -scale '1x1!' txt:- |
    sed -n '2s/.*\(#[0-9A-F]*\).*/\1/p'
}
# watch_box OUT: plays the demo opened paused at BEFORE and writes to OUT one line a change of
# the cell's colour while it is watched: "MS COLOUR", MS since the watch began. The longest gap
# between two samples goes to OUT.gap.
watch_box() {
  keys space
  played=$(now_ms)
  : >"$1"
  last=
  previous=
  gap=0
  while :; do
    colour=$(cell_colour)
    t=$(($(now_ms) - played))
    [ "$t" -ge "$WATCH_FROM_MS" ] || continue
    [ "$t" -lt "$WATCH_UNTIL_MS" ] || break
    [ -z "$previous" ] || [ $((t - previous)) -le "$gap" ] || gap=$((t - previous))
    previous=$t
    [ "$colour" = "$last" ] || echo "$t $colour" >>"$1"
    last=$colour
  done
  echo "$gap" >"$1.gap"
}

# run_victory NAME [OPTION]: the demo played to its end with OPTION, watched into WORK/NAME, the
# window's last picture WORK/NAME.png.
run_victory() {
  GAME_AREA=720x400+0+0  # the player's bar is under the picture
  start_game --mute ${2:+"$2"} --demo "$VICTORY" --at "$BEFORE"
  sleep 1
  watch_box "$WORK/$1"
  sleep 1.5  # the flashing is over: the demo's last screen stays until a key
  grab "$WORK/$1.png" || fail "cannot grab the window"
  keys space
  expect_exit 0
}

run_victory fast
changes=$(wc -l <"$WORK/fast")
[ "$changes" -gt 10 ] ||
  fail "as the game drew it, the box changed colour only $changes times: $(cat "$WORK/fast")"

run_victory calm --calm
changes=$(wc -l <"$WORK/calm")
[ "$changes" -ge 4 ] || fail "calm, the box changed colour $changes times: $(cat "$WORK/calm")"
# Each change is seen at most a sample's gap late, so a colour seen for less than the hold less
# that gap stood less than the hold. (The first line is the colour the watch began on, which
# had stood for a while already.)
least=$((334 - $(cat "$WORK/calm.gap") - LAG_MS))
awk -v least="$least" 'NR > 2 && $1 - ms < least { bad = 1 } { ms = $1 } END { exit bad }' \
  "$WORK/calm" || fail "calm, a colour stood less than $least ms: $(tr '\n' ' ' <"$WORK/calm")"
# The flashing over, the last picture is the game's.
[ "$(differing "$WORK/calm.png" "$WORK/fast.png")" = 0 ] ||
  fail "calm, the window was left on another picture than the game's"
echo "PASS ($changes calm changes, the longest gap between samples $(cat "$WORK/calm.gap") ms)"
