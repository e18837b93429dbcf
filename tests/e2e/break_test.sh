# Ctrl+C: at a prompt an ordinary key the prompt rejects; in play the break check ends the game
# through the normal way out.
. "$(dirname "$0")/lib.sh"

start_game
wait_until "the intro" screen_text 1 1 "*ЗМЫРК*"
tm send-keys -t game Space
wait_until "the difficulty prompt" screen_text 10 30 "Сложнасть (1-9) ?"
tm send-keys -t game C-c
tm send-keys -t game 3
# The digit after Ctrl+C is still read by this same game: Ctrl+C was only a rejected answer.
wait_until "the speed prompt" screen_text 12 30 "Скорасть  (1-9) ?"
[ -s "$WORK/status" ] && fail "Ctrl+C at a prompt ended the game"
tm send-keys -t game 1
wait_until "the level screen" screen_text 25 6 "Уравинь - 1"
tm send-keys -t game Up
wait_until "the snake to move" head_seen

tm send-keys -t game C-c
expect_clean_exit 0
pane_has "Уравинь - 1" || fail "the last frame is not left on the normal screen"
echo PASS
