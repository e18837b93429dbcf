# Every signal whose default action ends the program ends it with the terminal restored (modes,
# normal screen, cursor, the last frame above the shell) and then by that signal, so the shell
# sees 128 + its number: the timers', the user signals, the resource limits', a broken pipe, a
# real-time signal. (SIGTERM, SIGHUP, SIGINT and SIGQUIT: signal_test.)
. "$(dirname "$0")/lib.sh"

# Numbers as on Linux; 40 is one of the real-time signals (SIGRTMIN is 34 or 35).
for sig in USR1:10 USR2:12 ALRM:14 VTALRM:26 PROF:27 XCPU:24 XFSZ:25 PIPE:13 POLL:29 PWR:30 \
  RT:40; do
  name=${sig%:*}
  number=${sig#*:}
  start_game
  wait_until "the intro" screen_text 1 1 "*ЗМЫРК*"
  kill -s "$number" "$(game_pid)" 2>/dev/null || kill "-$number" "$(game_pid)"
  expect_clean_exit $((128 + number))
  pane_has "*ЗМЫРК*" || fail "SIG$name: the last frame is not left on the normal screen"
done

# In play too, with a tone about to sound.
start_game
into_play
kill -s USR1 "$(game_pid)"
expect_clean_exit 138
echo PASS
