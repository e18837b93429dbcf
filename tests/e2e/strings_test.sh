# What a terminal sends that no key sends: control strings (a pasted title, a colour reply) are
# dropped whole, and a cursor position report is not F3. Neither answers a prompt, passes the
# start gate or steers.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/stages.sh"

stage_prompt
# A colour reply ends in ST, a title in BEL; each holds digits a prompt would take. (The
# strings are printf's: \\ is one backslash, and $r is no variable.)
# shellcheck disable=SC1003
send_bytes '\033]11;rgb:0000/0000/0000\033\\'
send_bytes '\033]0;1 2 3\007'
# shellcheck disable=SC1003,SC2016
send_bytes '\033P1$r0;1m\033\\'
sleep 0.5
screen_text 12 30 "Скорасть  (1-9) ?" && fail "a control string answered the difficulty prompt"
tm send-keys -t game 5
wait_until "the speed prompt" screen_text 12 30 "Скорасть  (1-9) ?"
tm send-keys -t game 1
wait_until "the level screen" screen_text 25 6 "Уравинь - 1"

# A cursor position report at the start gate: no extended key, the gate stays shut.
send_bytes '\033[12;40R'
sleep 1.2
head_seen && fail "a cursor position report passed the start gate"
# Shift+F3 (ESC [ 1 ; 2 R) is an extended key and passes it.
send_bytes '\033[1;2R'
wait_until "the snake to move after Shift+F3" head_seen

# A title pasted in play: H K M P would steer up, left, right and down (into the bottom edge,
# two rows below the start row). Dropped whole, the snake goes on right.
before=$(head_column)
send_bytes '\033]0;HKMP\007'
sleep 1.2
pane_has "#" && fail "a title string steered the snake into the edge"
after=$(head_column)
{ [ -n "$after" ] && [ "$after" -gt "$before" ]; } ||
  fail "the snake left the start row or stopped (column $before, then '$after')"
tm send-keys -t game Escape
expect_clean_exit 0
echo PASS
