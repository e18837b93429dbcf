# Shared by the window tests: the real `zmyrk --window` on a private Xvfb server of 1024 x 768,
# or SCREEN (WIDTHxHEIGHTxDEPTH) when set before (no window manager), typed on with xdotool, its window read back with ImageMagick's import
# and compared pixel for pixel with zmyrk-replay --png of the recording of the same session.
# Sourced with the zmyrk binary as $1, zmyrk-replay as $2 and the x_close helper as $3.

for tool in Xvfb xdotool import compare convert; do
  if ! command -v $tool >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed (tools/install-deps.sh test installs it)"
    exit 77
  fi
done

ZMYRK=${1:?usage: $0 zmyrk zmyrk-replay x_close}
REPLAY=${2:?usage: $0 zmyrk zmyrk-replay x_close}
# shellcheck disable=SC2034  # for the tests that close the window
X_CLOSE=${3:-}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/zmyrk-window.XXXXXX")
PATIENCE=400  # looks, 0.05 s apart, before giving up (20 s: CI machines can be slow)
GAME_PID=
XVFB_PID=

cleanup() {
  [ -n "$GAME_PID" ] && kill -9 "$GAME_PID" 2>/dev/null
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

fail() {
  echo "FAIL: $*"
  [ -f "$WORK/stderr" ] && { echo "--- zmyrk's stderr:"; cat "$WORK/stderr"; }
  [ -f "$WORK/rec" ] && { echo "--- the recording:"; cat "$WORK/rec"; }
  exit 1
}

. "$(dirname "$0")/../wait.sh"

# The server picks a free display number and writes it to fd 3.
Xvfb -displayfd 3 -screen 0 "${SCREEN:-1024x768x24}" -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
XVFB_PID=$!
display_ready() { [ -s "$WORK/display" ]; }
wait_until "Xvfb to start" display_ready
DISPLAY=:$(cat "$WORK/display")
export DISPLAY
unset WAYLAND_DISPLAY SDL_VIDEODRIVER
export SDL_AUDIODRIVER=dummy
# Where the games played are kept: the test's own folder, never the player's.
export XDG_STATE_HOME="$WORK/state"
# No desktop session around the private server, so no message bus: an address that leads nowhere
# keeps libdbus (which SDL's video asks for one) from launching a bus of its own for the display.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$WORK/no-bus"

# start_game ARGS...: zmyrk --window ARGS in the background; WINDOW is its window once mapped.
# It starts with every signal at its default, as from a desktop or a shell's prompt (a script's
# background job would have SIGINT and SIGQUIT ignored), but those in IGNORED (a comma-separated
# list: HUP, as nohup does).
start_game() {
  rm -f "$WORK/status" "$WORK/stderr" "$WORK/pid"
  (
    sh -c 'echo $$ >"$1"; shift; exec "$@"' sh "$WORK/pid" \
      env --default-signal=INT,QUIT ${IGNORED:+--ignore-signal="$IGNORED"} \
      "$ZMYRK" --window "$@" 2>"$WORK/stderr"
    { echo $? >"$WORK/status"; } 2>/dev/null  # the test may be over and its folder gone
  ) &
  # shellcheck disable=SC2317  # called by wait_until
  pid_known() { [ -s "$WORK/pid" ]; }
  wait_until "zmyrk to start" pid_known
  GAME_PID=$(cat "$WORK/pid")
  WINDOW=
  # shellcheck disable=SC2317  # called by wait_until
  window_mapped() {
    WINDOW=$(xdotool search --onlyvisible --name '^zmyrk$' 2>/dev/null | head -1)
    [ -n "$WINDOW" ]
  }
  wait_until "the window" window_mapped
  xdotool windowfocus --sync "$WINDOW" || fail "cannot focus the window"
}

# keys KEY...: typed one by one (XTest, as a keyboard would), a little apart.
keys() {
  for k in "$@"; do
    xdotool key --delay 0 "$k"
    sleep 0.15
  done
}

game_ended() { [ -s "$WORK/status" ]; }
expect_exit() {
  wait_until "zmyrk to end" game_ended
  status=$(cat "$WORK/status")
  [ "$status" = "$1" ] || fail "exit status $status, want $1"
  GAME_PID=
}

# grab FILE: the window's pixels as a PNG; with GAME_AREA (WxH+X+Y) set, only that part of them
# (the picture without the strip under it).
grab() {
  import -window "$WINDOW" "$1" 2>/dev/null || return 1
  [ -z "${GAME_AREA:-}" ] || convert "$1" -crop "$GAME_AREA" +repage "$1"
}
# differing A B: how many pixels differ (ImageMagick prints it on standard error).
differing() { compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1; }

# expected_from_recording PNG [SCALE]: the end screen of a replay of the recording so far.
expected_from_recording() {
  start=$(sed -n '1s/.*--time \([0-9]*\).*/\1/p' "$WORK/rec")
  "$REPLAY" --time "$start" --png "$1" --scale "${2:-1}" "$WORK/rec" >/dev/null ||
    fail "zmyrk-replay cannot replay the recording"
}

# shows PNG [WIDTH HEIGHT]: the window shows exactly PNG (centred on black in a larger window).
shows() {
  want=$1
  if [ -n "${2:-}" ]; then
    convert "$1" -background black -gravity center -extent "${2}x${3}" "$WORK/padded.png"
    want=$WORK/padded.png
  fi
  grab "$WORK/shot.png" && [ "$(differing "$WORK/shot.png" "$want")" = 0 ]
}
expect_shows() {
  what=$1
  shift
  n=0
  until shows "$@"; do
    n=$((n + 1))
    if [ $n -ge $PATIENCE ]; then
      cp "$WORK/shot.png" "${TMPDIR:-/tmp}/zmyrk-window-shot.png" 2>/dev/null
      fail "the window never showed $what ($(differing "$WORK/shot.png" "${want:-$1}") pixels differ; the last look is in ${TMPDIR:-/tmp}/zmyrk-window-shot.png)"
    fi
    sleep 0.05
  done
}

recorded_lines() { grep -vc '^#' "$WORK/rec" 2>/dev/null || true; }

# expect_opened WIDTH HEIGHT WHAT: the window opened at WIDTH x HEIGHT.
expect_opened() {
  eval "$(xdotool getwindowgeometry --shell "$WINDOW")"
  [ "$WIDTH x $HEIGHT" = "$1 x $2" ] || fail "$3 opens a window of $WIDTH x $HEIGHT, want $1 x $2"
}

# crash_at_start PNG [SCALE]: the intro, the prompts (difficulty 5, speed 9), the start gate:
# the snake sets off to the right along the start row and runs into the frame. PNG is the
# replay's picture of the recording once the four keys are in it.
crash_at_start() {
  keys space 5 9 Up
  # shellcheck disable=SC2317  # called by wait_until
  four_keys() { [ "$(recorded_lines)" -ge 4 ]; }
  wait_until "four keys in the recording" four_keys
  expected_from_recording "$1" "${2:-1}"
}
