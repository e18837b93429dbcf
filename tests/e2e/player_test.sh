# A demo's player in the terminal: a demo opened paused at a moment, sought on and back, to the
# start and by a minute, each time on the screen a replay shows at that moment of its clock; its
# bar on the 26th row; played, paused and sped up, then run to its end with its screen lines
# holding; and taken over, the viewer's game kept from the demo's keys on.
#   player_test.sh ZMYRK ZMYRK_REPLAY ZMYRK_SCREEN_AT DEMO
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/stages.sh"
REPLAY=${2:?usage: $0 zmyrk zmyrk-replay zmyrk-screen-at demo.keys}
SCREEN_AT=${3:?usage: $0 zmyrk zmyrk-replay zmyrk-screen-at demo.keys}
DEMO=${4:?usage: $0 zmyrk zmyrk-replay zmyrk-screen-at demo.keys}

# The game's 25 rows of the pane, trailing blanks cut.
game_rows() { pane | sed -n "$((TOP + 1)),$((TOP + 25))p" | sed "s/^ \{$LEFT\}//; s/ *\$//"; }
# The player's bar: the row under the screen.
bar() { pane | sed -n "$((TOP + 26))p"; }
bar_has() { bar | grep -qF -- "$1"; }
no_bar() { ! bar | grep -q '[^ ]'; }
# shows_moment MS: the pane shows the replay's screen at MS of the demo's clock.
shows_moment() {
  "$SCREEN_AT" --text 0 "$1" "$rec" | sed 's/ *$//' >"$WORK/want"
  game_rows >"$WORK/got"
  diff "$WORK/want" "$WORK/got" >"$WORK/diff"
}
expect_moment() {
  wait_until "the bar at $2" bar_has "■ $2/"
  wait_until "the screen at $1 ms" shows_moment "$1" ||
    fail "the screen at $1 ms differs: $(cat "$WORK/diff")"
}

# A recording with screen lines to play: the demo run to its end at once, recorded.
rec=$WORK/rec.keys
GAME_ARGS="--mute --demo $DEMO --record $rec"
start_game
wait_until "the player's bar" bar_has "► 0:0"
tm send-keys -t game End
expect_clean_exit 0
expect_quiet_stderr
grep -q '^# screen ' "$rec" || fail "the demo's recording has no screen lines"

# Opened paused at 0:30, sought 5 s on, 10 s back (a new run, fast-forwarded), a minute on, to
# the start.
GAME_ARGS="--mute --demo $rec --at 0:30"
start_game
expect_moment 30000 0:30
tm send-keys -t game Right
expect_moment 35000 0:35
tm send-keys -t game Left Left
expect_moment 25000 0:25
tm send-keys -t game PageDown
expect_moment 85000 1:25
tm send-keys -t game Home
expect_moment 0 0:00
# Played, paused, four times as fast, then to the end: the screen lines held in every run.
tm send-keys -t game Space
wait_until "the demo to play" bar_has "► 0:0"
tm send-keys -t game Space + +
wait_until "the demo paused at 4x" bar_has " 4x "
bar_has "■ " || fail "the demo did not pause: $(bar)"
tm send-keys -t game End
expect_clean_exit 0
expect_quiet_stderr

# Taken over at 0:30: the viewer's game, kept, its recording the demo's keys up to there and the
# viewer's after; the bar gone.
GAME_ARGS="--mute --demo $rec --at 0:30"
start_game
expect_moment 30000 0:30
tm send-keys -t game Enter
wait_until "the bar to go" no_bar
tm send-keys -t game C-c
expect_clean_exit 0
kept=$(ls "$STATE/zmyrk/games"/*.keys 2>/dev/null)
[ "$(printf '%s\n' "$kept" | grep -c .)" -eq 1 ] || fail "the viewer's game was not kept: $kept"
grep -qx '# taken over at 0:30.000' "$kept" || fail "the kept game does not say where it was taken over"
seconds=$(sed -n '1s/.*--time \([0-9]*\).*/\1/p' "$kept")
"$REPLAY" --time "$seconds" "$kept" >"$WORK/replay.json" || fail "zmyrk-replay refused the kept game"
sed -n '/^"text": \[/,/^\]/p' "$WORK/replay.json" | sed '1d;$d' |
  sed 's/^  "//; s/",\{0,1\}$//; s/ *$//' >"$WORK/want"
pane | sed -n '1,25p' | sed 's/ *$//' >"$WORK/got"
diff "$WORK/want" "$WORK/got" >"$WORK/diff" ||
  fail "the kept game does not replay to the last screen: $(cat "$WORK/diff")"
echo PASS
