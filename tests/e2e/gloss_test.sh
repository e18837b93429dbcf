# The English gloss in a terminal: on the row under the screen when there is one, dim and
# centred, following each screen; with 25 rows nothing under it and one line after the game.
# The recordings made with it and with --calm replay to the same screen lines.
#   gloss_test.sh ZMYRK ZMYRK_REPLAY
. "$(dirname "$0")/lib.sh"
REPLAY=${2:?usage: $0 zmyrk zmyrk-replay}
TOP=0
LEFT=0

gloss_row() { pane | sed -n 26p; }
# gloss_is TEXT: row 26 holds TEXT, centred in 80 columns.
gloss_is() {
  pad=$(((80 - ${#1}) / 2))
  [ "$(gloss_row)" = "$(printf "%${pad}s%s" "" "$1")" ]
}

# past_title QUESTION_SEEN LEVEL_SEEN: from the title to a level and Escape in it, the two
# commands waited for on the way; the game ends cleanly and silently.
past_title() {
  tm send-keys -t game Space
  wait_until "the first question" "$1"
  tm send-keys -t game 4
  tm send-keys -t game 9
  wait_until "the level" "$2"
  tm send-keys -t game Up
  sleep 0.5
  tm send-keys -t game Escape
  expect_clean_exit 0
  [ ! -s "$WORK/stderr" ] || fail "standard error: $(cat "$WORK/stderr")"
}
# replays_as_recorded KEYS: every screen line of the recording KEYS holds in the replay, so
# nothing of the help reached the game's screen; the replay ends by Escape.
replays_as_recorded() {
  "$REPLAY" "$1" >"$WORK/replay.json" 2>"$WORK/replay.err" ||
    fail "the replay of $1: $(cat "$WORK/replay.err")"
  [ ! -s "$WORK/replay.err" ] || fail "the replay of $1 said: $(cat "$WORK/replay.err")"
  grep -q '"end": "exit"' "$WORK/replay.json" || fail "the replay of $1 did not end by Escape"
}

keys=$WORK/glossed.keys
GAME_ARGS="--gloss --record $keys"
start_game tmux-256color 80 26
wait_until "the title's gloss" gloss_is '*ZMYRK*  Dear n00b! Buzya Tyrkin made this kick-ass game 4 ya  RIP "MIKROSHA"...'
# Grey on black: the 256-colour grey of the screen's colour 8.
expect_style "Dear n00b!" "fg=240 bg=16 bold=0"
screen_text 1 1 "*ЗМЫРК*" || fail "the screen moved"
question_glossed() { gloss_is "Difficultee (1-9)? Hit a digit: big = fat snake"; }
level_glossed() { gloss_is "Levul 1  Lifez 3  Pointz 0  Still 2 eat: 10"; }
past_title question_glossed level_glossed
replays_as_recorded "$keys"

# --calm through the prompts into play: the same game, its recording replaying as without.
keys=$WORK/calm.keys
GAME_ARGS="--calm --record $keys"
start_game tmux-256color 80 26
wait_until "the intro" screen_text 1 1 "*ЗМЫРК*"
[ -z "$(gloss_row | tr -d ' ')" ] || fail "a gloss without --gloss: $(gloss_row)"
question_seen() { screen_text 10 30 "Сложнасть (1-9) ?"; }
level_seen() { screen_text 25 6 "Уравинь - 1"; }
past_title question_seen level_seen
replays_as_recorded "$keys"

# 25 rows: the screen alone, and why after the game.
GAME_ARGS="--gloss"
start_game tmux-256color 80 25
wait_until "the intro" screen_text 1 1 "*ЗМЫРК*"
[ "$(pane | wc -l)" -eq 25 ] || fail "the pane has $(pane | wc -l) rows"
pane_has "n00b" && fail "a gloss on a terminal of 25 rows"
send_bytes '\034'  # the terminal's quit key
expect_clean_exit 0
grep -q "^zmyrk: the gloss was not shown: .*more than 25 rows" "$WORK/stderr" ||
  fail "after the game: $(cat "$WORK/stderr")"
[ "$(wc -l <"$WORK/stderr")" -eq 1 ] || fail "said more than once: $(cat "$WORK/stderr")"

# Shown, then the terminal made smaller in play: the line after the game says it was not shown
# for part of it, and why.
GAME_ARGS="--gloss"
start_game tmux-256color 80 26
wait_until "the title's gloss" pane_has "Dear n00b"
tm resize-window -t game -x 80 -y 25
gloss_gone() { [ "$(pane | wc -l)" -eq 25 ] && ! pane_has n00b; }
wait_until "the gloss gone with its row" gloss_gone
send_bytes '\034'
expect_clean_exit 0
grep -q "^zmyrk: the gloss was not shown for part of the game: the terminal had 25 rows," \
  "$WORK/stderr" || fail "after a game on 26 rows, then 25: $(cat "$WORK/stderr")"
[ "$(wc -l <"$WORK/stderr")" -eq 1 ] || fail "said more than once: $(cat "$WORK/stderr")"

# A demo on 26 rows: the player's bar takes the row (the gloss has it only under the last screen,
# the bar gone), and the line after it says how many the gloss would have needed.
GAME_ARGS="--gloss --demo $WORK/glossed.keys"
start_game tmux-256color 80 26
wait_until "the player's bar" pane_has "Space pause"
pane_has "n00b" && fail "the gloss over the player's bar"
expect_clean_exit 0
grep -q "^zmyrk: the gloss was not shown for part of the game: .*need more than 26$" "$WORK/stderr" ||
  fail "after the demo: $(cat "$WORK/stderr")"

# On 27 rows both (the demo held at its title): the screen at the top, the bar, then the gloss.
GAME_ARGS="--gloss --demo $WORK/glossed.keys --at 0"
start_game tmux-256color 80 27
bar_then_gloss() {
  pane | sed -n 26p | grep -qF "PgUp PgDn" && pane | sed -n 27p | grep -qF "Dear n00b"
}
wait_until "the bar and the title's gloss under the screen" bar_then_gloss
screen_text 1 1 "*ЗМЫРК*" || fail "the screen is not at the top"
send_bytes '\034'
expect_clean_exit 0
[ ! -s "$WORK/stderr" ] || fail "standard error: $(cat "$WORK/stderr")"
echo PASS
