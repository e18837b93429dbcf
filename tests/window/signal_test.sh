# Signals from outside end the windowed game through the normal way out and then by the signal
# itself (the shell sees 128 + its number), whether it sleeps at a key wait or plays.
. "$(dirname "$0")/lib.sh"

for sig in TERM:15 HUP:1 INT:2 QUIT:3; do
  start_game --mute --record "$WORK/rec"
  "$REPLAY" --png "$WORK/intro.png" /dev/null >/dev/null
  expect_shows "the intro" "$WORK/intro.png"
  [ "${sig%:*}" = TERM ] && keys space 5 9 Up && sleep 1  # TERM in play, the rest at the wait
  kill -"${sig%:*}" "$GAME_PID"
  expect_exit $((128 + ${sig#*:}))
  rm -f "$WORK/rec"
done
echo PASS
