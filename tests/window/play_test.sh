# A short game in the window, pixel for pixel: the keys typed on the window, the recording made
# of them, and the window against zmyrk-replay --png of that recording at the crash's key wait:
# at the first size (scale 2 on a 1920 x 1200 desktop), and again after the window is resized
# smaller (scale 1) and larger (scale 2 again), each time centred on black. Escape in play then
# ends the game with status 0.
SCREEN=1920x1200x24
. "$(dirname "$0")/lib.sh"

start_game --mute --record "$WORK/rec"
eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
[ "$WIDTH x $HEIGHT" = "1440 x 800" ] ||
  fail "a 1920 x 1200 desktop gets a window of $WIDTH x $HEIGHT, want 1440 x 800 (scale 2)"

crash_at_start "$WORK/crash2.png" 2
expect_shows "the crash screen of the replay" "$WORK/crash2.png"

# Smaller, 1000 x 500: scale 1, centred on black. Larger, 1900 x 1100: scale 2, centred.
xdotool windowmove --sync "$WINDOW" 0 0
xdotool windowsize --sync "$WINDOW" 1000 500
expected_from_recording "$WORK/crash.png"
expect_shows "the crash screen at scale 1, centred" "$WORK/crash.png" 1000 500
xdotool windowsize --sync "$WINDOW" 1900 1100
expect_shows "the crash screen at scale 2, centred" "$WORK/crash2.png" 1900 1100

# F11 and Alt+Enter at the crash's key wait are the window's (full screen): the game never sees
# them, or the first would have ended the wait. (With no window manager to make the window full
# screen, SDL is left believing it has the desktop's size: no more pictures from here.)
keys F11 alt+Return
sleep 0.5
[ "$(recorded_lines)" = 4 ] || fail "the game took F11 or Alt+Enter: $(cat "$WORK/rec")"

# The crash's key wait, the next life's start gate, and Escape in play: the end, status 0.
keys space
sleep 1
keys Up
sleep 0.5
keys Escape
expect_exit 0
[ -s "$WORK/stderr" ] && fail "zmyrk wrote to standard error"
expect_end=$("$REPLAY" --time "$(sed -n '1s/.*--time \([0-9]*\).*/\1/p' "$WORK/rec")" "$WORK/rec" |
  sed -n 's/^{"end": "\([a-z]*\)".*/\1/p')
[ "$expect_end" = exit ] || fail "the recording replays to the end \"$expect_end\", want \"exit\""
sed -n 2p "$WORK/rec" | grep -q '^# recorded by zmyrk [0-9.]* in a window$' ||
  fail "the recording's second line: $(sed -n 2p "$WORK/rec")"
# Kept as well: the same keys under its own first line.
set -- "$XDG_STATE_HOME"/zmyrk/games/*.keys
[ "$(sed 1d "$1")" = "$(sed 1d "$WORK/rec")" ] || fail "the kept game is not the recording: $*"
echo PASS
