# Drivers for the fault tests: each stage_* starts a fresh game and leaves it at one stage of a
# run, waiting where the stage's name says. Sourced after lib.sh.

# now_ms: the shell's clock in milliseconds, for the figures the tests print (never asserted).
now_ms() { date +%s%3N; }

# The game's main thread sits in poll with no timeout: it has taken every byte there was and
# waits for a key. (Read from /proc: poll is 7 on x86-64 with its int timeout -1; ppoll, 271 on
# x86-64 and 73 on arm64, has a null timeout pointer.) In play the game only polls with a
# zero timeout and sleeps in between, so this is never true there. Where the system call cannot
# be read (Yama's ptrace scope 1 keeps it from all but the game's ancestors), the kernel
# function the thread sleeps in must do: a poll.
at_key_wait() {
  # shellcheck disable=SC2046
  set -- $(cat "/proc/$(game_pid)/syscall" 2>/dev/null)
  case "$1:$4" in
    7:*ffffffff | 271:0x0 | 73:0x0) return 0 ;;
    :) grep -q poll "/proc/$(game_pid)/wchan" 2>/dev/null && return 0 ;;
  esac
  return 1
}

stage_intro() {
  start_game
  wait_until "the intro" screen_text 1 1 "*ЗМЫРК*"
  wait_until "the intro's key wait" at_key_wait
}

stage_prompt() {
  stage_intro
  tm send-keys -t game Space
  wait_until "the difficulty prompt" screen_text 10 30 "Сложнасть (1-9) ?"
  wait_until "the difficulty prompt's key wait" at_key_wait
}

# stage_gate [speed]: the level screen, waiting for an arrow.
stage_gate() {
  start_game
  to_start_gate 5 "${1:-1}"
  wait_until "the start gate's key wait" at_key_wait
}

# stage_play [speed]: the snake on its way right along the start row.
stage_play() {
  start_game
  into_play 5 "${1:-1}"
}

# From play: down into the bottom edge (the start row is two above it), then the crash marks and
# the key wait after them.
crash_down() {
  tm send-keys -t game Down
  wait_until "the crash marks" pane_has "#"
  wait_until "the crash's key wait" at_key_wait
}

# stage_crash: the first crash at speed 9, waiting for the key that starts the level again.
stage_crash() {
  stage_play 9
  crash_down
}

# stage_game_over: the fourth crash, then the box waiting for its first key.
stage_game_over() {
  stage_crash
  for lives in 2 1 0; do
    tm send-keys -t game Space
    wait_until "the level with $lives lives" pane_has "Жысней - $lives"
    tm send-keys -t game Up
    wait_until "the snake to move" head_seen
    crash_down
  done
  tm send-keys -t game Space
  wait_until "the game over box" pane_has "ИГРА БЛЯ АКОНЧИНА"
  wait_until "the box's key wait" at_key_wait
}

# Text on the screen at each stage, which the last frame left above the shell must show too.
stage_text() {
  case $1 in
    intro) echo "*ЗМЫРК*" ;;
    prompt) echo "Сложнасть (1-9) ?" ;;
    gate | play) echo "Уравинь - 1" ;;
    crash) echo "#" ;;
    game_over) echo "ИГРА БЛЯ АКОНЧИНА" ;;
  esac
}

# wait_gone SECONDS: the game's process ends within SECONDS; GONE_MS says how long it took.
# Looked at every 10 ms; on the deadline the failure says whether it was spinning.
wait_gone() {
  pid=$(game_pid)
  started=$(now_ms)
  looks=0
  while kill -0 "$pid" 2>/dev/null; do
    looks=$((looks + 1))
    if [ $looks -ge $(($1 * 100)) ]; then
      # utime and stime, in clock ticks: a process blocked on a dead terminal barely moves them.
      cpu=$(awk '{ print $14 + $15 }' "/proc/$pid/stat" 2>/dev/null)
      state=$(awk '{ print $3 }' "/proc/$pid/stat" 2>/dev/null)
      kill -KILL "$pid" 2>/dev/null  # a game of its own session outlives the tmux server
      fail "the game (pid $pid) still runs $1 s on, CPU $cpu ticks, state $state"
    fi
    sleep 0.01
  done
  # shellcheck disable=SC2034  # for the script that sources this
  GONE_MS=$(($(now_ms) - started))
}

# Nothing on standard error: no sanitizer report, no crash, no stray message.
expect_quiet_stderr() {
  [ -s "$WORK/stderr" ] && fail "unexpected standard error: $(head -c 2000 "$WORK/stderr")"
  return 0
}

# expect_prompt_exit STATUS [SECONDS]: the process ends within SECONDS (5 unless told), then
# the exit as expect_clean_exit checks it.
expect_prompt_exit() {
  wait_gone "${2:-5}"
  expect_clean_exit "$1"
}

# The level screen as it must look at 100 x 30, whatever the snake and the crabs: blank around
# it, the frame's edges whole, nothing inside it but the snake, crabs and blanks. (One character
# per cell first: every non-ASCII glyph becomes #.)
level_screen_whole() {
  pane | sed 's/[^ -~]/#/g' | awk -v top="$TOP" -v left="$LEFT" '
    function blank(s) { return s ~ /^ *$/ }
    {
      row = NR - top
      if (row < 1 || row > 25) { if (!blank($0)) bad = bad " outside:" NR; next }
      if (!blank(substr($0, 1, left)) || !blank(substr($0, left + 81))) bad = bad " margin:" row
      cells = substr($0, left + 1, 80)
      if (row == 1 || row == 24) {
        if (substr(cells, 2, 78) !~ /^#+$/) bad = bad " edge:" row
      } else if (row < 25) {
        if (substr(cells, 1, 1) != "#" || substr(cells, 80, 1) != "#") bad = bad " side:" row
        if (substr(cells, 2, 78) !~ /^[ :#]*$/) bad = bad " inside:" row
      }
    }
    END { if (NR != 30) bad = bad " lines:" NR; if (bad != "") { print bad; exit 1 } }' \
    >"$WORK/screen.faults"
}
