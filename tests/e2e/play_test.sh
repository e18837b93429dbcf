# The road of a run in a real terminal: the intro in its colours, the prompts, the level screen,
# the start gate, play, and Escape out, with the terminal as it was and the last screen kept.
# Usage: play_test.sh ZMYRK [TERM]
. "$(dirname "$0")/lib.sh"
TERM_UNDER_TEST=${2:-tmux-256color}

start_game "$TERM_UNDER_TEST"
wait_until "the intro" screen_text 1 1 "*ЗМЫРК*"
screen_text 2 1 "Дарагой падонак!" || fail "second intro line"
expect_flags "1 0" "in the game"
case $TERM_UNDER_TEST in
  *256*)
    expect_style "*ЗМЫРК*" "fg=83 bg=16 bold=0"  # light green on black, never the theme's 0..15
    ;;
  *)
    expect_style "*ЗМЫРК*" "fg=2 bg=0 bold=1"    # 8 colours: bright is bold
    ;;
esac

tm send-keys -t game Space
wait_until "the difficulty prompt" screen_text 10 30 "Сложнасть (1-9) ?"
# Keys that are not digits 1..9 are rejected; the prompt waits on.
tm send-keys -t game 0 a Enter Escape
tm send-keys -t game 7
wait_until "the speed prompt" screen_text 12 30 "Скорасть  (1-9) ?"
tm send-keys -t game 1
wait_until "the level screen" screen_text 25 6 "Уравинь - 1"
screen_text 1 1 " ══════" || fail "top edge of the frame"
screen_text 2 1 "║" || fail "left edge of the frame"
case $TERM_UNDER_TEST in
  *256*)
    expect_style "═" "fg=83 bg=19 bold=0"  # the frame: light green on #0000af
    expect_style "Уравинь" "fg=231 bg=19 bold=0"
    ;;
  *)
    expect_style "═" "fg=2 bg=4 bold=1"
    expect_style "Уравинь" "fg=7 bg=4 bold=1"
    ;;
esac

# The start gate takes only an arrow (an extended key); the snake is not seen before it moves.
tm send-keys -t game x Enter Escape
sleep 0.5
head_seen && fail "the snake set off without an arrow key"
[ -s "$WORK/status" ] && fail "Escape at the start gate ended the game"
tm send-keys -t game Up
wait_until "the snake to move" head_seen

tm send-keys -t game Escape
expect_clean_exit 0
[ -s "$WORK/stderr" ] && fail "unexpected standard error: $(cat "$WORK/stderr")"
# The last frame stays on the normal screen, above the shell's prompt.
pane_has "Уравинь - 1" || fail "the last frame is not left on the normal screen"
echo PASS
