# Every game is kept, the newest played back by name: two games leave two files, "last" is the
# newer one for zmyrk --demo and zmyrk-replay, --no-keep keeps nothing, and a folder that cannot
# be made never stops a game.
#   keep_test.sh ZMYRK ZMYRK_REPLAY
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/stages.sh"
REPLAY=${2:?usage: $0 zmyrk zmyrk-replay}
case $REPLAY in /*) ;; *) REPLAY=$(pwd)/$REPLAY ;; esac
GAMES=$STATE/zmyrk/games

# kept: the kept games' names, one a line, oldest first.
kept() { ls "$GAMES" 2>/dev/null; }
# play_to_escape DIFFICULTY SPEED: a game into play and out of it by Escape.
play_to_escape() {
  start_game
  into_play "$1" "$2"
  sleep 0.3
  tm send-keys -t game Escape
  expect_clean_exit 0
  expect_quiet_stderr
}
pane_rows() { pane | sed -n '1,25p' | sed 's/ *$//'; }
json_rows() {
  sed -n '/^"text": \[/,/^\]/p' "$1" | sed '1d;$d' | sed 's/^  "//; s/",\{0,1\}$//; s/ *$//'
}

play_to_escape 4 9
play_to_escape 6 2
pane_rows >"$WORK/second.pane"
[ "$(kept | wc -l)" -eq 2 ] || fail "two games kept: $(kept)"
stamp='20[0-9][0-9]-[01][0-9]-[0-3][0-9]_[0-2][0-9]-[0-5][0-9]-[0-5][0-9]'
kept | grep -qv "^$stamp\(_[0-9]*\)\{0,1\}\.keys\$" && fail "a kept game's name: $(kept)"
newest=$GAMES/$(kept | tail -n 1)

# "last" is the newer game, which replays to the screen the player saw.
(cd "$WORK" && XDG_STATE_HOME=$STATE "$REPLAY" last) >"$WORK/last.json" 2>"$WORK/last.err" ||
  fail "zmyrk-replay last: $(cat "$WORK/last.err")"
"$REPLAY" "$newest" >"$WORK/newest.json" || fail "zmyrk-replay $newest refused it"
cmp -s "$WORK/last.json" "$WORK/newest.json" || fail "zmyrk-replay last is not the newest game"
json_rows "$WORK/last.json" >"$WORK/last.rows"
diff "$WORK/last.rows" "$WORK/second.pane" >"$WORK/diff" ||
  fail "the newest kept game does not replay to its screen: $(cat "$WORK/diff")"

# The demo of the last game ends on the same screen, and is no new game itself.
GAME_ARGS="--demo last"
start_game
GAME_ARGS=
PATIENCE=600 expect_clean_exit 0
expect_quiet_stderr
pane_rows | diff "$WORK/last.rows" - >"$WORK/diff" ||
  fail "the demo of the last game: $(cat "$WORK/diff")"
[ "$(kept | wc -l)" -eq 2 ] || fail "the demo was kept: $(kept)"

# quit_at_intro: a game quit by Ctrl+\ at its intro, with status 0.
quit_at_intro() {
  start_game
  wait_until "the intro" screen_text 1 1 "*ЗМЫРК*"
  send_bytes '\034'
  expect_clean_exit 0
}

# --no-keep: a game of which nothing is kept.
GAME_ARGS=--no-keep
quit_at_intro
GAME_ARGS=
expect_quiet_stderr
[ "$(kept | wc -l)" -eq 2 ] || fail "--no-keep kept a game: $(kept)"

# A folder that cannot be made: the game plays, and one line after it says why nothing was kept.
: >"$WORK/in-the-way"
STATE=$WORK/in-the-way
quit_at_intro
why="cannot make $WORK/in-the-way/zmyrk: Not a directory"
[ "$(cat "$WORK/stderr")" = "zmyrk: nothing was kept of this game: $why" ] ||
  fail "the game that could not be kept said: $(cat "$WORK/stderr")"
echo PASS
