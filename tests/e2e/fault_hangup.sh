# The terminal closed under the game (its tmux pane or session killed) in play, at key waits
# and behind the small-terminal notice: the game must end within a few seconds, with status 0
# (or by the hang-up signal, 129, when the kernel's signal comes before the end of input) and no
# report on standard error, not linger or spin on a dead terminal. Once as the
# terminal's own process (the hang-up signal comes), once in a session of its own (setsid: no
# signal, only the dead terminal's end of input).
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/stages.sh"

# The pane's shell dies with the terminal and cannot record the game's status: a wrapper that
# ignores the hang-up does. The game is its child, and its pid replaces the wrapper's in the pid
# file. (Standard input goes through fd 3: sh gives a background job /dev/null before its own
# redirections.) The game's standard error stays the one the test reads; the wrapper's own goes
# aside, for sh reports "Hangup" there when the game ends by that signal.
cat >"$WORK/keep.sh" <<KEEP
trap '' HUP
exec 3<&0 4>&2 2>>"$WORK/keep.stderr"
"\$@" 0<&3 3<&- 2>&4 4>&- &
echo \$! >"$WORK/pid"
wait \$!
echo \$? >"$WORK/hangup.status"
KEEP

# hangup_case HOW WHERE: the game already at WHERE; HOW is kill-pane or kill-session.
hangup_case() {
  tm "$1" -t game
  wait_gone 5
  wait_until "the game's status" test -s "$WORK/hangup.status"
  status=$(cat "$WORK/hangup.status")
  case $status in
    0 | 129) ;;
    *) fail "$1 at $2${own:+ (own session)}: exit status $status, want 0 or 129" ;;
  esac
  expect_quiet_stderr
  echo "INFO: $1 at $2${own:+ (own session)}: gone after $GONE_MS ms"
  rm -f "$WORK/hangup.status"
}

for own in "" setsid; do
  GAME_WRAP="sh $WORK/keep.sh $own"
  stage_play 1
  hangup_case kill-session play
  stage_intro
  hangup_case kill-pane intro
  stage_crash
  hangup_case kill-pane crash
  if [ -z "$own" ]; then
    # Without a controlling terminal the game hears of no resize, so only here.
    stage_prompt
    tm resize-window -t game -x 60 -y 20
    wait_until "the notice" pane_has "Terminal too small"
    hangup_case kill-session "the small-terminal notice"
  fi
done
echo PASS
