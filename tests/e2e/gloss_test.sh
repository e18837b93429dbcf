# The English gloss in a terminal: on the row under the screen when there is one, dim and
# centred, following each screen; with 25 rows nothing under it and one line after the game.
# The recording made with it replays to the same screen lines.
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

keys=$WORK/glossed.keys
GAME_ARGS="--gloss --record $keys"
start_game tmux-256color 80 26
wait_until "the title's gloss" gloss_is '*ZMYRK*  Dear n00b! Buzya Tyrkin made this kick-ass game 4 ya  RIP "MIKROSHA"...'
# Grey on black: the 256-colour grey of the screen's colour 8.
expect_style "Dear n00b!" "fg=240 bg=16 bold=0"
screen_text 1 1 "*ЗМЫРК*" || fail "the screen moved"
tm send-keys -t game Space
wait_until "the first question's gloss" gloss_is "Difficultee (1-9)? Hit a digit: big = fat snake"
tm send-keys -t game 4
tm send-keys -t game 9
wait_until "the status line's gloss" gloss_is "Levul 1  Lifez 3  Pointz 0  Still 2 eat: 10"
tm send-keys -t game Up
sleep 0.5
tm send-keys -t game Escape
expect_clean_exit 0
[ ! -s "$WORK/stderr" ] || fail "standard error: $(cat "$WORK/stderr")"
# Every screen line of the recording holds in the replay: the gloss never reached the screen.
"$REPLAY" "$keys" >"$WORK/replay.json" 2>"$WORK/replay.err" ||
  fail "the replay of the glossed recording: $(cat "$WORK/replay.err")"
[ ! -s "$WORK/replay.err" ] || fail "the replay said: $(cat "$WORK/replay.err")"
grep -q '"end": "exit"' "$WORK/replay.json" || fail "the replay did not end by Escape"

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
echo PASS
