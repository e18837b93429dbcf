# The window hidden holds the game (no game time passes), and closing it ends the game as the
# terminal's hang-up does: status 0, the recording complete up to the close.
. "$(dirname "$0")/lib.sh"
[ -x "$X_CLOSE" ] || { echo "SKIP: no x_close helper (libx11-dev missing at build time)"; exit 77; }

now_ms() { echo $(($(date +%s%N) / 1000000)); }
began=$(now_ms)
start_game --mute --record "$WORK/rec"
: >"$WORK/empty"
"$REPLAY" --png "$WORK/intro.png" "$WORK/empty" >/dev/null
expect_shows "the intro" "$WORK/intro.png"

# Hidden for 2 s at the intro's key wait: the space typed afterwards arrives at a game clock
# that leaves those 2 s out.
xdotool windowunmap --sync "$WINDOW"
sleep 2
xdotool windowmap --sync "$WINDOW"
xdotool windowfocus --sync "$WINDOW"
expect_shows "the intro again after the hold" "$WORK/intro.png"
keys space
typed=$(now_ms)
one_key() { [ "$(recorded_lines)" -ge 1 ]; }
wait_until "the key in the recording" one_key
clock=$(grep -v '^#' "$WORK/rec" | head -1 | cut -d' ' -f1)
[ "$clock" -le $((typed - began - 1500)) ] ||
  fail "the key came at game clock $clock ms, $((typed - began)) ms after the start with 2 s hidden"

# At the difficulty prompt, the window's close button.
expected_from_recording "$WORK/prompt.png"
expect_shows "the difficulty prompt" "$WORK/prompt.png"
"$X_CLOSE" "$WINDOW" || fail "x_close failed"
expect_exit 0
[ "$(recorded_lines)" = 1 ] || fail "the recording lost its key: $(cat "$WORK/rec")"
echo PASS
