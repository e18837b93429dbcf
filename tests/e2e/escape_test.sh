# Escape and another key in one moment: read as an Escape and then that key, wherever the game
# is, not as Alt+key. An Escape 50 ms before an arrow is two keys too; Escape and a digit in one
# read stay Alt+digit, the digit.
. "$(dirname "$0")/lib.sh"

# In play at speed 1 (a move every 146 ms): Escape and Up in one read end the game.
start_game
into_play 5 1
tm send-keys -t game Escape Up
expect_clean_exit 0

# Escape, and Up 50 ms later, as a hand presses them.
start_game
into_play 5 1
tm send-keys -t game Escape
sleep 0.05
tm send-keys -t game Up
expect_clean_exit 0

# During the start jingle (0.8 s): both wait for the first move, and the Escape ends the game
# before the snake has taken a step up.
start_game
to_start_gate 5 1
tm send-keys -t game Up
tm send-keys -t game Escape Right
expect_clean_exit 0

# Alt+digit at a prompt is the digit: Escape and 5 in one read answer the first question.
start_game
wait_until "the intro" screen_text 1 1 "*ЗМЫРК*"
tm send-keys -t game Space
wait_until "the difficulty prompt" screen_text 10 30 "Сложнасть (1-9) ?"
send_bytes '\0335'
wait_until "the speed prompt after Alt+5" screen_text 12 30 "Скорасть  (1-9) ?"
tm send-keys -t game 1
wait_until "the level screen" screen_text 25 6 "Уравинь - 1"
tm send-keys -t game Up
wait_until "the snake to move" head_seen
tm send-keys -t game Escape
expect_clean_exit 0
echo PASS
