# Signals from outside end the windowed game through the normal way out and then by the signal
# itself (the shell sees 128 + its number), whether it sleeps at a key wait or plays: the same
# ending signals as in the terminal, and one the game was started with ignored stays ignored.
. "$(dirname "$0")/lib.sh"

# Numbers as on Linux; 40 is one of the real-time signals (SIGRTMIN is 34 or 35).
for sig in TERM:15 HUP:1 INT:2 QUIT:3 USR1:10 RT:40; do
  start_game --mute --record "$WORK/rec"
  "$REPLAY" --png "$WORK/intro.png" /dev/null >/dev/null
  expect_shows "the intro" "$WORK/intro.png"
  [ "${sig%:*}" = TERM ] && keys space 5 9 Up && sleep 1  # TERM in play, the rest at the wait
  kill -"${sig#*:}" "$GAME_PID"
  expect_exit $((128 + ${sig#*:}))
  rm -f "$WORK/rec"
done

# Started as nohup starts it: the hang-up is no end, the next signal is.
IGNORED=HUP start_game --mute
"$REPLAY" --png "$WORK/intro.png" /dev/null >/dev/null
expect_shows "the intro" "$WORK/intro.png"
kill -HUP "$GAME_PID"
sleep 0.5
game_ended && fail "a hang-up the game was started ignoring ended it"
kill -TERM "$GAME_PID"
expect_exit 143
echo PASS
