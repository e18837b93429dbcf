# --gloss in the window: a strip one text row high under the picture, which stays the replay's
# picture pixel for pixel; the strip grey on black, scaled with the picture.
. "$(dirname "$0")/lib.sh"

start_game --gloss --mute --record "$WORK/rec"
expect_opened 720 416 --gloss
crash_at_start "$WORK/crash.png"
# shows_above PNG X Y: the picture at X, Y is PNG, and the strip under it grey text on black.
shows_above() {
  grab "$WORK/shot.png" || return 1
  convert "$WORK/shot.png" -crop "720x400+$2+$3" +repage "$WORK/top.png"
  [ "$(differing "$WORK/top.png" "$1")" = 0 ] || return 1
  colours=$(convert "$WORK/shot.png" -crop "720x16+$2+$(($3 + 400))" +repage -unique-colors txt:- |
    grep -o '#[0-9A-F]\{6\}' | sort | tr '\n' ' ')
  [ "$colours" = "#000000 #555555 " ]
}
# Larger, and the picture with its strip is centred as one.
for size in "720 416 0 0" "1000 700 140 142"; do
  # shellcheck disable=SC2086  # four words
  set -- $size
  xdotool windowsize --sync "$WINDOW" "$1" "$2"
  n=0
  until shows_above "$WORK/crash.png" "$3" "$4"; do
    n=$((n + 1))
    [ $n -ge "$PATIENCE" ] && fail "at $1 x $2 the window never showed the crash over a grey strip (strip: $colours)"
    sleep 0.05
  done
done
kill -TERM "$GAME_PID"
expect_exit 143
# The recording replays with every screen line holding: the strip is not the game's screen.
"$REPLAY" "$WORK/rec" >/dev/null 2>"$WORK/replay.err" ||
  fail "the replay of the recording: $(cat "$WORK/replay.err")"
[ ! -s "$WORK/replay.err" ] || fail "the replay said: $(cat "$WORK/replay.err")"
echo PASS
