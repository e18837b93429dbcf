# A terminal smaller than 80 x 25: a notice instead of the game, and the game held behind it (no
# time passes, the snake does not move) until the terminal is large enough again.
. "$(dirname "$0")/lib.sh"

notice_shown() { pane_has "Terminal too small" && pane_has "60 x 20"; }
notice_gone() { ! pane_has "Terminal too small"; }

# Started small: the notice first, the intro once the pane has grown.
start_game tmux-256color 60 20
wait_until "the notice" notice_shown
tm resize-window -t game -x 100 -y 30
wait_until "the intro after growing" screen_text 1 1 "*ЗМЫРК*"
notice_gone || fail "the notice stays after the pane has grown"

# Shrunk during a key wait: a key typed behind the notice ends neither the hold nor, once the
# prompt is back, the prompt's wait: the notice's keys are its own.
tm send-keys -t game Space
wait_until "the difficulty prompt" screen_text 10 30 "Сложнасть (1-9) ?"
tm resize-window -t game -x 60 -y 20
wait_until "the notice at the prompt" notice_shown
tm send-keys -t game 1
sleep 0.3
notice_shown || fail "a key ended the hold"
tm resize-window -t game -x 100 -y 30
wait_until "the difficulty prompt after the hold" screen_text 10 30 "Сложнасть (1-9) ?"
sleep 0.3
screen_text 12 30 "Скорасть  (1-9) ?" && fail "a key typed at the notice answered the prompt"
tm send-keys -t game 1
wait_until "the speed prompt" screen_text 12 30 "Скорасть  (1-9) ?"

# Speed 1: a move every 146 ms. The head's column counts the moves made.
tm send-keys -t game 1
wait_until "the level screen" screen_text 25 6 "Уравинь - 1"
tm send-keys -t game Up
wait_until "the snake to move" head_seen
before=$(head_column)
tm resize-window -t game -x 60 -y 20
wait_until "the notice in play" notice_shown
# Held for 2 s: some 14 moves had the game gone on.
sleep 2
tm resize-window -t game -x 100 -y 30
wait_until "the game back" screen_text 25 6 "Уравинь - 1"
after=$(head_column)
[ -n "$after" ] || fail "no snake head after the hold"
moved=$((after - before))
# The moves between the two looks at the pane, none of the 2 s held.
[ $moved -le 5 ] || fail "the snake moved $moved columns while held"
# ... and play goes on.
head_beyond() {
  c=$(head_column)
  [ -n "$c" ] && [ "$c" -gt "$after" ]
}
wait_until "the snake to move on" head_beyond
tm send-keys -t game Escape
expect_clean_exit 0
echo PASS
