# The too-small notice is a way out: Escape, q or Ctrl+C there end the program as the terminal's
# hang-up does (terminal restored, status 0), other keys are dropped rather than kept for the
# game, the cursor stays hidden and the notice's last line says how to quit.
. "$(dirname "$0")/lib.sh"

notice_shown() { pane_has "Terminal too small" && pane_has "Esc, q or Ctrl+C quits"; }

# Started small: keys typed at the notice do not pass the intro's key wait afterwards.
start_game tmux-256color 60 20
wait_until "the notice" notice_shown
expect_flags "1 0" "at the notice"
tm send-keys -t game x Space Enter
sleep 0.3
tm resize-window -t game -x 100 -y 30
wait_until "the intro after growing" screen_text 1 1 "*ЗМЫРК*"
sleep 0.5
screen_text 10 30 "Сложнасть (1-9) ?" && fail "a key typed at the notice passed the intro"

# Each quit key, at a different stage.
for how in Escape:intro q:prompt C-c:play; do
  key=${how%:*}
  stage=${how#*:}
  start_game
  wait_until "the intro" screen_text 1 1 "*ЗМЫРК*"
  if [ "$stage" != intro ]; then
    tm send-keys -t game Space
    wait_until "the difficulty prompt" screen_text 10 30 "Сложнасть (1-9) ?"
  fi
  if [ "$stage" = play ]; then
    tm send-keys -t game 5 1
    wait_until "the level screen" screen_text 25 6 "Уравинь - 1"
    tm send-keys -t game Up
    wait_until "the snake to move" head_seen
  fi
  tm resize-window -t game -x 70 -y 22
  wait_until "the notice at the $stage" notice_shown
  tm send-keys -t game "$key"
  expect_clean_exit 0
done
echo PASS
