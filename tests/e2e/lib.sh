# Shared by the end-to-end tests: the real zmyrk in a detached tmux pane of 100 x 30 on a
# private server. Sourced with the zmyrk binary as $1.
#
# The game runs under a plain `sh` script that records `stty -a` before and after: an
# interactive bash would put the terminal back itself after its job ends and hide a leak.

if ! command -v tmux >/dev/null 2>&1; then
  echo "SKIP: tmux is not installed"
  exit 77
fi

ZMYRK=${1:?usage: $0 path/to/zmyrk}
case $ZMYRK in /*) ;; *) ZMYRK=$(pwd)/$ZMYRK ;; esac
WORK=$(mktemp -d "${TMPDIR:-/tmp}/zmyrk-e2e.XXXXXX")
SOCKET="zmyrk-e2e-$$"
# The 80 x 25 screen is centred in the 100 x 30 pane.
TOP=2
LEFT=10
STEP=0.05      # seconds between looks at the pane
PATIENCE=400   # looks before giving up (20 s: CI machines can be slow)
unset TMUX
export LC_ALL=C.UTF-8
# Where the games played are kept: the test's own folder, never the player's (whose oldest
# games the tests' would push out). Exported too, for a test that starts zmyrk its own way.
STATE=$WORK/state
export XDG_STATE_HOME="$STATE"

# No status line: the pane gets all 30 rows. (The script sleeps after the game, so the pane, its
# last screen and its flags stay to be read.) The server outlives a killed session, or the next
# session could reach a server on its way out.
printf 'set -s exit-empty off\nset -g status off\nset -g history-limit 0\n' >"$WORK/tmux.conf"

tm() { tmux -L "$SOCKET" -f "$WORK/tmux.conf" "$@"; }

cleanup() {
  tm kill-server >/dev/null 2>&1
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

fail() {
  echo "FAIL: $*"
  echo "--- pane:"
  tm capture-pane -p -t game 2>/dev/null
  [ -f "$WORK/stderr" ] && { echo "--- stderr:"; cat "$WORK/stderr"; }
  exit 1
}

# start_game [TERM] [columns] [rows]: the game in a fresh session named "game". GAME_WRAP (a
# command to run it under), GAME_ARGS and GAME_REDIRECT change how it is started.
start_game() {
  term=${1:-tmux-256color}
  rm -f "$WORK/status" "$WORK/pid" "$WORK/stderr" "$WORK/stty.before" "$WORK/stty.after"
  cat >"$WORK/run.sh" <<RUN
stty -a >"$WORK/stty.before"
# The game's standard error only: the shell's own note of a signal that ended it stays out.
# No core files: the signal tests end the game by SIGQUIT, SIGXCPU and the like.
TERM=$term SDL_AUDIODRIVER=dummy XDG_STATE_HOME='$STATE' sh -c 'ulimit -c 0 2>/dev/null; echo \$\$ >"$WORK/pid"; exec ${GAME_WRAP:-} "$ZMYRK" ${GAME_ARGS:-} 2>"$WORK/stderr"' ${GAME_REDIRECT:-} 2>/dev/null
echo \$? >"$WORK/status"
stty -a >"$WORK/stty.after"
exec sleep 3600
RUN
  tm kill-session -t game >/dev/null 2>&1
  tm new-session -d -s game -x "${2:-100}" -y "${3:-30}" "sh $WORK/run.sh" ||
    fail "tmux cannot start a session"
}

. "$(dirname "$0")/../wait.sh"

pane() { tm capture-pane -p -t game; }

# screen_text ROW COLUMN TEXT: TEXT at the game's 1-based ROW and COLUMN, blanks before it.
screen_text() {
  line=$(pane | sed -n "$((TOP + $1))p")
  pad=$(printf "%$((LEFT + $2 - 1))s" "")
  case $line in "$pad$3"*) return 0 ;; esac
  return 1
}

pane_has() { pane | grep -qF -- "$1"; }

# send_bytes TEXT: TEXT's bytes (printf escapes allowed) in one write to the game's terminal, as
# a terminal sends a key's sequence or a reply.
send_bytes() {
  # shellcheck disable=SC2046,SC2059  # one word a byte; TEXT is the format, for its escapes
  tm send-keys -t game -H $(printf "$1" | od -An -tx1)
}

# style_of TEXT: the colours tmux holds for the first cell of TEXT, as "fg=N bg=N bold=B"
# (N: the colour number, 256-colour or 0..15; "d" for the terminal's default).
style_of() {
  tm capture-pane -e -p -t game | awk -v text="$1" '
    function apply(params,   p, n, i) {
      n = split(params, p, ";")
      if (n == 0 || params == "") { fg = "d"; bg = "d"; bold = 0; return }
      for (i = 1; i <= n; i++) {
        if (p[i] == 0) { fg = "d"; bg = "d"; bold = 0 }
        else if (p[i] == 1) bold = 1
        else if (p[i] == 22) bold = 0
        else if (p[i] == 38 && p[i + 1] == 5) { fg = p[i + 2]; i += 2 }
        else if (p[i] == 48 && p[i + 1] == 5) { bg = p[i + 2]; i += 2 }
        else if (p[i] >= 30 && p[i] <= 37) fg = p[i] - 30
        else if (p[i] >= 90 && p[i] <= 97) fg = p[i] - 90 + 8
        else if (p[i] == 39) fg = "d"
        else if (p[i] >= 40 && p[i] <= 47) bg = p[i] - 40
        else if (p[i] >= 100 && p[i] <= 107) bg = p[i] - 100 + 8
        else if (p[i] == 49) bg = "d"
      }
    }
    BEGIN { fg = "d"; bg = "d"; bold = 0 }
    {
      line = $0
      for (;;) {
        e = index(line, "\033[")
        t = index(line, text)
        if (t > 0 && (e == 0 || t < e)) { print "fg=" fg " bg=" bg " bold=" bold; found = 1; exit }
        if (e == 0) break
        rest = substr(line, e + 2)
        m = index(rest, "m")
        if (m == 0) break
        apply(substr(rest, 1, m - 1))
        line = substr(rest, m + 1)
      }
    }
    END { if (!found) print "absent" }'
}

expect_style() {
  got=$(style_of "$1")
  [ "$got" = "$2" ] || fail "\"$1\" drawn as $got, want $2"
}

game_pid() { cat "$WORK/pid"; }
game_ended() { [ -s "$WORK/status" ] && [ -s "$WORK/stty.after" ]; }
flags() { tm display -p -t game '#{alternate_on} #{cursor_flag}'; }
# expect_flags "ALTERNATE CURSOR" WHEN: the pane's flags come to be these. tmux reads what the
# game wrote in its own time: a game stopped or ended may have written its last bytes still
# unread, so the flags are waited for, not read once.
expect_flags() {
  looks=0
  until [ "$(flags)" = "$1" ]; do
    looks=$((looks + 1))
    [ $looks -ge "$PATIENCE" ] && fail "$2: alternate screen / cursor $(flags), want $1"
    sleep "$STEP"
  done
}

# expect_clean_exit STATUS: the game has ended with STATUS and left the terminal as it found it.
expect_clean_exit() {
  wait_until "the game to end" game_ended
  status=$(cat "$WORK/status")
  [ "$status" = "$1" ] || fail "exit status $status, want $1"
  # The size is the pane's, not a mode: a test may have resized it.
  for f in before after; do
    sed 's/rows [0-9]*; columns [0-9]*;//' "$WORK/stty.$f" >"$WORK/modes.$f"
  done
  diff "$WORK/modes.before" "$WORK/modes.after" >"$WORK/stty.diff" ||
    fail "terminal modes differ after the game: $(cat "$WORK/stty.diff")"
  expect_flags "0 1" "after exit"
}

# The start of a game: intro, both prompts, the level screen. Leaves the start gate waiting.
to_start_gate() {
  wait_until "the intro" screen_text 1 1 "*ЗМЫРК*"
  tm send-keys -t game Space
  wait_until "the difficulty prompt" screen_text 10 30 "Сложнасть (1-9) ?"
  tm send-keys -t game "${1:-5}"
  wait_until "the speed prompt" screen_text 12 30 "Скорасть  (1-9) ?"
  tm send-keys -t game "${2:-1}"
  wait_until "the level screen" screen_text 25 6 "Уравинь - 1"
}

# The head's column (1-based, game columns) on the start row, empty while it is not there.
head_column() {
  # One character per cell first: the frame and body glyphs take several bytes each.
  pane | sed -n "$((TOP + 22))p" | sed 's/[^ -~]/#/g' |
    awk '{ i = index($0, ":"); if (i) print i - '"$LEFT"' }'
}
head_seen() { [ -n "$(head_column)" ]; }

into_play() {
  to_start_gate "$@"
  tm send-keys -t game Up
  wait_until "the snake to move" head_seen
}
