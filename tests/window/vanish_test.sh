# A window that vanishes ends the game as the close button does (a hang-up: status 0, the
# recording whole): destroyed by another client, at a key wait and in play, with nothing said;
# its X server gone, with one line that says so.
. "$(dirname "$0")/lib.sh"

# into_play: the level at speed 1, the snake on its way along the start row.
four_keys() { [ "$(recorded_lines)" -ge 4 ]; }
into_play() {
  keys space 5 1 Up
  wait_until "four keys in the recording" four_keys
}
# destroyed WHERE: another client destroys the window; the game ends quietly with status 0.
destroyed() {
  xdotool windowclose "$WINDOW"
  expect_exit 0
  [ -s "$WORK/stderr" ] && fail "a window destroyed $1 was reported"
}
# recording_whole KEYS: the recording holds its keys and replays.
recording_whole() {
  [ "$(recorded_lines)" = "$1" ] || fail "the recording does not hold its $1 keys"
  expected_from_recording "$WORK/replayed.png"
  rm -f "$WORK/rec"
}

start_game --mute --record "$WORK/rec"
"$REPLAY" --png "$WORK/intro.png" /dev/null >/dev/null
expect_shows "the intro" "$WORK/intro.png"
destroyed "at the intro's key wait"
recording_whole 0

start_game --mute --record "$WORK/rec"
into_play
sleep 0.3
destroyed "in play"
recording_whole 4

start_game --mute --record "$WORK/rec"
into_play
kill "$XVFB_PID"
XVFB_PID=
expect_exit 0
[ "$(cat "$WORK/stderr")" = "zmyrk: the connection to the display is lost" ] ||
  fail "the display's end was not said in one line of ours"
recording_whole 4
echo PASS
