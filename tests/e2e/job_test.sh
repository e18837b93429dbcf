# Job control: Ctrl+Z (or SIGTSTP from outside) suspends the game under a shell with job control:
# the terminal restored and the process stopped; after fg the game is drawn again and goes on with
# no game time passed while it was stopped. Ctrl+\ ends it at once, restored, with status 0.
# Neither key ever reaches the game.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/stages.sh"

# start_job [columns] [rows]: the game under an interactive shell, which stops and continues it
# as a job; the script around it notes its pid, its status and the terminal's modes before and
# after.
start_job() {
  rm -f "$WORK/status" "$WORK/pid" "$WORK/stderr" "$WORK/stty.before" "$WORK/stty.after" \
    "$WORK/rec.keys"
  cat >"$WORK/job.sh" <<JOB
stty -a >"$WORK/stty.before"
TERM=tmux-256color SDL_AUDIODRIVER=dummy XDG_STATE_HOME='$STATE' sh -c 'ulimit -c 0 2>/dev/null; echo \$\$ >"$WORK/pid"; exec "$ZMYRK" --record "$WORK/rec.keys" 2>"$WORK/stderr"'
echo \$? >"$WORK/status"
stty -a >"$WORK/stty.after"
JOB
  tm kill-session -t game >/dev/null 2>&1
  tm new-session -d -s game -x "${1:-100}" -y "${2:-30}" "env -u ENV PS1='$ ' sh -i" ||
    fail "tmux cannot start a session"
  wait_until "the shell's prompt" pane_has '$'
  tm send-keys -t game "sh $WORK/job.sh" Enter
}
stopped() { [ "$(awk '{ print $3 }' "/proc/$(game_pid)/stat" 2>/dev/null)" = T ]; }
running() { ! stopped; }
# The game clock of the last key the recording holds.
last_stamp() { tail -n 1 "$WORK/rec.keys" | awk '{ print $1 }'; }

# Ctrl+Z in play at speed 1: stopped, the shell's screen back. The wall clock is read around
# the span the game clock is measured over, and while the game is surely stopped: how long the
# game really ran in between depends on how busy the machine is.
start_job
to_start_gate 5 1
started=$(now_ms)
tm send-keys -t game Up
wait_until "the snake to move" head_seen
tm send-keys -t game C-z
wait_until "the game to stop" stopped
stopped_at=$(now_ms)
expect_flags "0 1" "while stopped"
stamp_before=$(last_stamp)
sleep 2
# Continued: drawn again, the snake where it was (two seconds are fourteen moves), then on.
stopped_ms=$(($(now_ms) - stopped_at))
tm send-keys -t game "fg" Enter
wait_until "the game to go on" running
wait_until "the level drawn again" screen_text 25 6 "Уравинь - 1"
wait_until "the snake drawn again" head_seen
expect_flags "1 0" "after fg"
tm send-keys -t game Down
wait_until "the turn recorded" sh -c "[ \"\$(tail -n 1 '$WORK/rec.keys' | awk '{ print \$2 }')\" = down ]"
# At most the time the game ran, and the stop is longer than the 500 ms allowed for rounding.
ran_ms=$(($(now_ms) - started - stopped_ms))
passed=$(($(last_stamp) - stamp_before))
echo "INFO: game clock from the gate's key to the turn: $passed ms; ran $ran_ms ms, stopped $stopped_ms ms"
[ "$passed" -le $((ran_ms + 500)) ] || fail "the game clock ran on while stopped ($passed ms)"
# Ctrl+\ ends it wherever the snake is: at speed 1 the turn down meets the bottom edge two
# moves on, and a crash's key wait would take an Escape as the key that starts the level again.
tm send-keys -t game "C-\\"
wait_until "the game to end" game_ended
[ "$(cat "$WORK/status")" = 0 ] || fail "exit status $(cat "$WORK/status") after the suspend, want 0"
diff "$WORK/stty.before" "$WORK/stty.after" >/dev/null || fail "terminal modes differ after the game"

# Resized while stopped: after fg the game takes the new size afresh and draws everything at its
# new place, on a cleared screen; too small for it, the notice stands alone.
TOP=0 LEFT=0
start_job 80 25
into_play 5 1
tm send-keys -t game C-z
wait_until "the game to stop" stopped
tm resize-window -t game -x 100 -y 30
TOP=2 LEFT=10
tm send-keys -t game "fg" Enter
wait_until "the level screen whole at 100 x 30 after fg" level_screen_whole
tm send-keys -t game C-z
wait_until "the game to stop again" stopped
tm resize-window -t game -x 60 -y 20
tm send-keys -t game "fg" Enter
notice_alone() { [ "$(pane | grep -c '[^ ]')" = 4 ] && pane_has "60 x 20, the game needs 80 x 25"; }
wait_until "the notice alone at 60 x 20 after fg" notice_alone
tm send-keys -t game Escape
wait_until "the game to end" game_ended

# SIGTSTP from outside, at the intro's key wait: the same, and the key wait still waits.
start_job
wait_until "the intro" screen_text 1 1 "*ЗМЫРК*"
kill -TSTP "$(game_pid)"
wait_until "the game to stop" stopped
expect_flags "0 1" "stopped by SIGTSTP"
tm send-keys -t game "fg" Enter
wait_until "the intro drawn again" screen_text 1 1 "*ЗМЫРК*"
tm send-keys -t game C-z
wait_until "the game to stop at the intro" stopped
tm send-keys -t game "fg" Enter
wait_until "the intro drawn again" screen_text 1 1 "*ЗМЫРК*"
sleep 0.3
screen_text 10 30 "Сложнасть (1-9) ?" && fail "Ctrl+Z reached the game as a key"
# Ctrl+\ ends it here, where the game itself offers no way out.
tm send-keys -t game "C-\\"
wait_until "the game to end" game_ended
[ "$(cat "$WORK/status")" = 0 ] || fail "exit status $(cat "$WORK/status") after Ctrl+\\, want 0"
expect_flags "0 1" "after Ctrl+\\"
diff "$WORK/stty.before" "$WORK/stty.after" >/dev/null || fail "terminal modes differ after Ctrl+\\"

# Ctrl+\ at every stage of the plain run, and Ctrl+Z where nobody could continue the game (its
# process group orphaned: the stop is dropped, as the terminal's own would be) changes nothing.
for stage in intro prompt gate play crash; do
  "stage_$stage"
  [ "$stage" = intro ] && {
    tm send-keys -t game C-z
    sleep 0.5
    screen_text 1 1 "*ЗМЫРК*" || fail "Ctrl+Z with no job control left the intro"
  }
  tm send-keys -t game "C-\\"
  expect_prompt_exit 0
  pane_has "$(stage_text $stage)" || fail "Ctrl+\\ at $stage: the last frame is not left"
done
echo PASS
