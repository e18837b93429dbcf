# Random resizes, many and fast, down to 1 x 1 and up to 160 x 50, in play and at a prompt. Back
# at 100 x 30 the screen is whole again (nothing left of the notice or of an old placement), the
# game goes on and takes keys, and it leaves cleanly.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/stages.sh"

# sizes SEED COUNT: COUNT lines "columns rows" of a Park-Miller generator; about half of them
# are too small for the game.
sizes() {
  awk -v x="$1" -v n="$2" 'BEGIN {
    for (i = 0; i < n; i++) {
      x = (x * 16807) % 2147483647; c = 1 + x % 160
      x = (x * 16807) % 2147483647; r = 1 + x % 50
      print c, r
    }
  }'
}

# storm SEED: 40 resizes one command each, as fast as tmux takes them, then 40 more in a single
# command (the game may see only some of their signals), then back to 100 x 30.
storm() {
  sizes "$1" 40 | while read -r c r; do tm resize-window -t game -x "$c" -y "$r"; done
  set --
  for size in $(sizes $(($1 + 1)) 40 | tr ' ' x); do
    set -- "$@" resize-window -t game -x "${size%x*}" -y "${size#*x}" ';'
  done
  tm "$@" resize-window -t game -x 100 -y 30
}

# Only the prompt on the screen.
prompt_screen_whole() {
  [ "$(pane | grep -c '[^ ]')" = 1 ] && screen_text 10 30 "Сложнасть (1-9) ?"
}

head_turned_up() { pane | sed -n "$((TOP + 2)),$((TOP + 21))p" | grep -qF "∙"; }

# In play at speed 1: the snake has some 55 ticks to the right edge, and no time passes while
# the game is held behind the notice.
stage_play 1
storm 7
wait_until "the level screen whole after the resizes" level_screen_whole
from=$(head_column)
head_on() {
  c=$(head_column)
  [ -n "$c" ] && [ -n "$from" ] && [ "$c" -gt "$from" ]
}
wait_until "the snake to go on after the resizes" head_on
tm send-keys -t game Up
wait_until "the snake to take an arrow after the resizes" head_turned_up
tm send-keys -t game Escape
expect_clean_exit 0
expect_quiet_stderr

# At a prompt, twice: the prompt comes back whole and takes its answer.
stage_prompt
storm 11
wait_until "the prompt whole after the resizes" prompt_screen_whole
storm 13
wait_until "the prompt whole after more resizes" prompt_screen_whole
tm send-keys -t game 5
wait_until "the speed prompt after the resizes" screen_text 12 30 "Скорасть  (1-9) ?"
kill -TERM "$(game_pid)"
expect_prompt_exit 143
expect_quiet_stderr
echo PASS
