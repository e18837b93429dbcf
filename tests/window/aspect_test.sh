# --aspect: the picture at 4:3 as the old monitor showed it, 720 x 540 at scale 1, each window row
# showing the source row under its middle (ImageMagick's -sample does the same), centred on black
# in a larger window.
. "$(dirname "$0")/lib.sh"

start_game --aspect --mute --record "$WORK/rec"
expect_opened 720 540 --aspect
crash_at_start "$WORK/crash.png"
convert "$WORK/crash.png" -sample '720x540!' "$WORK/crash43.png"
expect_shows "the crash screen at 4:3" "$WORK/crash43.png"
xdotool windowsize --sync "$WINDOW" 1000 700
expect_shows "the crash screen at 4:3, centred" "$WORK/crash43.png" 1000 700
kill -TERM "$GAME_PID"
expect_exit 143
echo PASS
