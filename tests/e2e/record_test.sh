# A recording replays to the screen the player saw last, and a demo plays a script live to the
# same end. Sourced helpers drive the real zmyrk in tmux; the replay tool is the second argument.
#   record_test.sh ZMYRK ZMYRK_REPLAY
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/stages.sh"
REPLAY=${2:?usage: $0 zmyrk zmyrk-replay}

# replay_rows SCRIPT SECONDS: the replay's end screen as 25 text rows, trailing blanks cut, as
# the terminal keeps the last frame above the shell.
replay_rows() {
  "$REPLAY" --time "$2" "$1" >"$WORK/replay.json" || fail "zmyrk-replay refused $1"
  sed -n '/^"text": \[/,/^\]/p' "$WORK/replay.json" | sed '1d;$d' |
    sed 's/^  "//; s/",\{0,1\}$//; s/ *$//'
}
# The pane after the game: the last frame on the normal screen, rows 1..25.
pane_rows() { pane | sed -n '1,25p' | sed 's/ *$//'; }

same_screen() {
  replay_rows "$1" "$2" >"$WORK/want"
  pane_rows >"$WORK/got"
  [ "$(wc -l <"$WORK/want")" -eq 25 ] || fail "the replay gave $(wc -l <"$WORK/want") rows"
  diff "$WORK/want" "$WORK/got" >"$WORK/diff" || fail "$3: the pane differs from the replay:
$(cat "$WORK/diff")"
}

# Record: the prompts, a level, a crash, the level again, Escape in play.
keys=$WORK/game.keys
GAME_ARGS="--record $keys"
start_game
GAME_ARGS=
into_play 4 9
crash_down
tm send-keys -t game Space
wait_until "the level again" pane_has "Жысней - 2"
tm send-keys -t game Up
wait_until "the snake to move again" head_seen
sleep 0.3
tm send-keys -t game Escape
expect_clean_exit 0
expect_quiet_stderr
header=$(head -n 1 "$keys")
seconds=$(echo "$header" | sed -n 's/^# zmyrk-replay --time \([0-9][0-9]*\) .*/\1/p')
[ -n "$seconds" ] || fail "the recording's first line is '$header'"
[ "$header" = "# zmyrk-replay --time $seconds $keys" ] || fail "the first line is '$header'"
same_screen "$keys" "$seconds" "recording"
grep -q '"end": "exit"' "$WORK/replay.json" || fail "the replay did not end by Escape"
version=$("$ZMYRK" --version | sed 's/^zmyrk //')
[ "$(sed -n 2p "$keys")" = "# recorded by zmyrk $version in the terminal" ] ||
  fail "the second line is '$(sed -n 2p "$keys")'"
# Every key line comes after the screen line that checks it.
awk 'NR > 2 && !/^#/ && (prev !~ /^# screen [0-9a-f]+$/ || length(prev) != 17) { print NR; exit 1 }
     { prev = $0 }' "$keys" >"$WORK/unchecked" ||
  fail "line $(cat "$WORK/unchecked") has no screen line before it"
# Without --time the replay takes the recording's own start second; every screen line holds.
"$REPLAY" "$keys" >"$WORK/own.json" 2>"$WORK/own.err" ||
  fail "the replay of the recording: $(cat "$WORK/own.err")"
cmp -s "$WORK/own.json" "$WORK/replay.json" || fail "without --time the replay differs"
# The game was kept as well, the same but for the file named on the first line.
set -- "$STATE"/zmyrk/games/*.keys
{ [ $# -eq 1 ] && [ -f "$1" ]; } || fail "kept: $(ls -A "$STATE/zmyrk/games" 2>&1)"
kept=$1
[ "$(sed 1d "$kept")" = "$(sed 1d "$keys")" ] || fail "the kept game differs from the recording"

# A copy with its last key line (Escape in play) a tick later: the replay goes elsewhere from
# the screen line before it, and says so after the JSON, with status 3.
last=$(grep -n -v '^#' "$keys" | tail -n 1 | cut -d: -f1)
awk -v last="$last" 'NR == last { $1 += 34 } { print }' "$keys" >"$WORK/moved.keys"
status=0
"$REPLAY" "$WORK/moved.keys" >"$WORK/moved.json" 2>"$WORK/moved.err" || status=$?
[ "$status" -eq 3 ] || fail "the moved copy's replay exited $status: $(cat "$WORK/moved.err")"
grep -q '"end": "exit"' "$WORK/moved.json" ||
  fail "the moved copy's JSON: $(head -c 300 "$WORK/moved.json")"
went="$WORK/moved.keys: line $((last - 1)): the game went elsewhere at 0:0[0-9]:[0-9][0-9]\.[0-9]\{3\}"
went="$went (the screen is not the one recorded)"
{ [ "$(wc -l <"$WORK/moved.err")" -eq 1 ] && grep -q "^zmyrk-replay: $went\$" "$WORK/moved.err"; } ||
  fail "the moved copy's replay said: $(cat "$WORK/moved.err")"

# A recording is never written over.
GAME_ARGS="--record $keys"
start_game
GAME_ARGS=
expect_clean_exit 1
grep -qF "already exists" "$WORK/stderr" || fail "an existing recording: $(cat "$WORK/stderr")"

# Demo: the recording played back live ends on the same screen, with status 0.
GAME_ARGS="--demo $keys"
start_game
GAME_ARGS=
PATIENCE=600 expect_clean_exit 0
expect_quiet_stderr
same_screen "$keys" "$seconds" "demo of the recording"

# The moved copy as a demo: played to its end, then the same line, once the terminal is back.
GAME_ARGS="--demo $WORK/moved.keys"
start_game
GAME_ARGS=
PATIENCE=600 expect_clean_exit 3
{ [ "$(wc -l <"$WORK/stderr")" -eq 1 ] && grep -q "^zmyrk: $went\$" "$WORK/stderr"; } ||
  fail "the moved copy's demo said: $(cat "$WORK/stderr")"
[ "$(ls "$STATE/zmyrk/games")" = "$(basename "$kept")" ] || fail "a demo was kept as a game"

# Stopped from the keyboard before its end, the recording has not gone elsewhere: status 0.
GAME_ARGS="--demo $keys"
start_game
GAME_ARGS=
wait_until "the demo at the difficulty prompt" screen_text 10 30 "Сложнасть (1-9) ?"
tm send-keys -t game Escape
expect_clean_exit 0
expect_quiet_stderr

# A demo whose script runs out while the game waits for a key ends there, its screen kept.
printf '0 space\n400 7\n800 2\n1400 up\n' >"$WORK/short.keys"
GAME_ARGS="--demo $WORK/short.keys"
start_game
GAME_ARGS=
expect_clean_exit 0
same_screen "$WORK/short.keys" 0 "a script that runs out"

# A screen line or a start second that cannot be read is said once, and the demo plays on.
printf '# zmyrk-replay --time soon x\n0 space\n# screen 123\n400 7\n800 2\n1400 up\n' >"$WORK/odd.keys"
GAME_ARGS="--demo $WORK/odd.keys"
start_game
GAME_ARGS=
expect_clean_exit 0
same_screen "$WORK/odd.keys" 0 "a script with odd lines"
printf 'zmyrk: %s: %s\n' "$WORK/odd.keys" "line 3: not a screen line, skipped" \
  "$WORK/odd.keys" "line 1: --time soon cannot be read; replaying from 0" >"$WORK/odd.want"
diff "$WORK/odd.want" "$WORK/stderr" >"$WORK/diff" || fail "the odd lines were said as: $(cat "$WORK/diff")"

# Escape on the keyboard ends a demo; other keys do nothing to it.
printf '0 space\n300 5\n600 1\n900 up\n60000 esc\n' >"$WORK/long.keys"
GAME_ARGS="--demo $WORK/long.keys"
start_game
GAME_ARGS=
wait_until "the demo's snake" head_seen
tm send-keys -t game Down q 5
sleep 0.5
pane | sed -n "$((TOP + 2)),$((TOP + 23))p" | grep -qF "∙" && fail "a typed key steered the demo"
tm send-keys -t game Escape
expect_clean_exit 0

# A script with an error is refused before the terminal is touched, naming its line.
printf '0 space\n100 nosuchkey\n' >"$WORK/bad.keys"
GAME_ARGS="--demo $WORK/bad.keys"
start_game
GAME_ARGS=
expect_clean_exit 2
grep -qF "line 2" "$WORK/stderr" || fail "the refusal does not name the line: $(cat "$WORK/stderr")"
pane | grep -q '[^ ]' && fail "something was drawn before the refusal"
echo PASS
