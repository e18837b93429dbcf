#!/bin/sh
# zmyrk --window against the same game in an xterm, each on an Xvfb of its own, measured over
# the same seconds: CPU over all threads and wake-ups (context switches, voluntary and not) of
# what draws each, the X server included: zmyrk --window and its Xvfb; xterm, the terminal
# zmyrk in it and their Xvfb. Several runs, each with fresh servers, since a machine shared with
# other work makes single figures noisy.
#
# Usage: bench/window_peer_bench.sh [--runs N] [--seconds S] [--sound] [path/to/zmyrk]
#   zmyrk defaults to build/dev/apps/zmyrk, else the one on PATH.
#
# Both play the same recorded game at speed 9 (docs/pictures/victory.keys) live with --demo;
# muted unless --sound (then both with SDL's dummy audio driver), so that what differs is the
# display alone. The window opens at its first size on a 1280 x 1024 screen (the 720 x 400
# picture at scale 1); the xterm is 80 x 25 in its default font.
#
# xterm is installed here, with apt-get, when it is missing (never by the tests).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
me=window_peer_bench
. "$root/bench/side_by_side.sh"
runs=5
seconds=8
switch=--sound
read_options "$@"
mute=--mute
[ -z "$switched" ] || mute=""
demo=$root/docs/pictures/victory.keys

# xterm's default font is in xfonts-base, which a desktop has (xterm recommends it).
{ command -v xterm >/dev/null && [ -d /usr/share/fonts/X11/misc ]; } || install xterm xfonts-base
command -v Xvfb >/dev/null || { echo "window_peer_bench: Xvfb is missing (package xvfb)" >&2; exit 1; }

work=$(mktemp -d)
pids=""
stop() {
  for p in $pids; do kill "$p" 2>/dev/null || true; done
  for p in $pids; do wait "$p" 2>/dev/null || true; done
  pids=""
}
trap 'stop; rm -rf "$work"' EXIT INT TERM

# Starts an Xvfb on a free display; sets xpid and xdisplay.
start_x() {
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
  xpid=$!
  pids="$pids $xpid"
  n=0
  until [ -s "$work/display" ]; do
    n=$((n + 1))
    [ $n -lt 100 ] || { echo "window_peer_bench: Xvfb did not start" >&2; exit 1; }
    sleep 0.05
  done
  xdisplay=:$(cat "$work/display")
}

echo "zmyrk --window against zmyrk in an xterm, ${mute:-with sound (SDL dummy driver)}, speed 9, $seconds s a run"
printf '%-4s %12s %12s %7s %12s %12s %7s\n' run "window ms/s" "xterm ms/s" "CPU x" \
  "window wk/s" "xterm wk/s" "wake x"
i=1
while [ $i -le "$runs" ]; do
  start_x
  wx=$xpid
  DISPLAY=$xdisplay SDL_AUDIODRIVER=dummy "$zmyrk" --window $mute --demo "$demo" 2>"$work/window.err" &
  wz=$!
  pids="$pids $wz"
  start_x
  tx=$xpid
  DISPLAY=$xdisplay SDL_AUDIODRIVER=dummy xterm -geometry 80x25 -e "$zmyrk" $mute --demo "$demo" 2>"$work/xterm.err" &
  tt=$!
  pids="$pids $tt"
  # Through the intro and the level screen, both are moving.
  sleep 4
  tz=$(pgrep -P "$tt" | head -1)
  w0=$(proc_costs "$wz" "$wx")
  t0=$(proc_costs "$tt" "$tz" "$tx")
  sleep "$seconds"
  w1=$(proc_costs "$wz" "$wx")
  t1=$(proc_costs "$tt" "$tz" "$tx")
  kill -0 "$wz" 2>/dev/null && kill -0 "$tz" 2>/dev/null || w1=""
  stop
  # shellcheck disable=SC2086
  line=$(echo $w0 $w1 $t0 $t1 | awk -v s="$seconds" -v run=$i '
    NF == 12 {
      wc = ($4 - $1) / 1e6 / s; ww = ($5 - $2) / s
      tc = ($10 - $7) / 1e6 / s; tw = ($11 - $8) / s
      printf "%-4d %12.2f %12.2f %7.2f %12.1f %12.1f %7.2f\n", run, wc, tc, wc / tc, ww, tw, ww / tw
    }')
  keep_run $i "$line"
  i=$((i + 1))
done
summary "with the X server, window / xterm" " (target: at most 0.7)"
