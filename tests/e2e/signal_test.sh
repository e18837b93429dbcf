# Signals from outside: SIGTERM, SIGHUP, SIGINT and SIGQUIT end the game through the normal way
# out and then by the signal itself, so the shell sees 128 + its number; a crash signal dies of
# itself but puts the terminal's modes back first.
. "$(dirname "$0")/lib.sh"

# SIGTERM in play.
start_game
into_play
kill -TERM "$(game_pid)"
expect_clean_exit 143
pane_has "Уравинь - 1" || fail "SIGTERM: the last frame is not left on the normal screen"

# The others at the intro's key wait, where the game sleeps in poll.
for sig in HUP:1 INT:2 QUIT:3; do
  start_game
  wait_until "the intro" screen_text 1 1 "*ЗМЫРК*"
  kill -"${sig%:*}" "$(game_pid)"
  expect_clean_exit $((128 + ${sig#*:}))
  pane_has "*ЗМЫРК*" || fail "SIG${sig%:*}: the last frame is not left on the normal screen"
done

# The terminal goes away: the game must end, not linger on a dead terminal.
start_game
into_play
pid=$(game_pid)
tm kill-pane -t game
game_gone() { ! kill -0 "$pid" 2>/dev/null; }
wait_until "the game to end with its terminal" game_gone

# Crashes: the process dies by the signal (the shell sees 128 + its number), the terminal lives.
for crash in SEGV:11 ABRT:6; do
  start_game
  into_play
  kill -"${crash%:*}" "$(game_pid)"
  expect_clean_exit $((128 + ${crash#*:}))
done
echo PASS
