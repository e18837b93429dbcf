# --aspect: the picture at 4:3 as the old monitor showed it, 720 x 540 at scale 1, each window row
# showing the source row under its middle (ImageMagick's -sample does the same), centred on black
# in a larger window.
. "$(dirname "$0")/lib.sh"

start_game --aspect --mute --record "$WORK/rec"
eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
[ "$WIDTH x $HEIGHT" = "720 x 540" ] || fail "--aspect opens a window of $WIDTH x $HEIGHT, want 720 x 540"
keys space 5 9 Up
four_keys() { [ "$(recorded_lines)" -ge 4 ]; }
wait_until "four keys in the recording" four_keys
expected_from_recording "$WORK/crash.png"
convert "$WORK/crash.png" -sample '720x540!' "$WORK/crash43.png"
expect_shows "the crash screen at 4:3" "$WORK/crash43.png"
xdotool windowsize --sync "$WINDOW" 1000 700
expect_shows "the crash screen at 4:3, centred" "$WORK/crash43.png" 1000 700
kill -TERM "$GAME_PID"
expect_exit 143
echo PASS
