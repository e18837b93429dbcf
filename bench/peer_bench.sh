#!/bin/sh
# zmyrk in play against nsnake (Debian's terminal snake game), side by side in two 80 x 25 panes
# of one tmux window, measured over the same seconds: CPU over all threads and wake-ups (context
# switches, voluntary and not, over all threads) of each, and their ratios. Several runs, each
# with a fresh pair, since a machine shared with other work makes single figures noisy.
#
# Usage: bench/peer_bench.sh [--runs N] [--seconds S] [--mute] [path/to/zmyrk]
#   zmyrk defaults to build/dev/apps/zmyrk, else the one on PATH.
#
# zmyrk plays a recorded game at speed 9 (docs/pictures/victory.keys, the bot's game to the
# victory) live with --demo, with an audio device open (SDL's dummy driver, which keeps the
# device's own pace) unless --mute. A tick at speed 9 is the 34 ms pause and the 5 ms click:
# 25.6 moves a second. nsnake sleeps 10 ms between looks at its keyboard whatever its speed and
# moves the snake every so many of them; at its starting speed 8 it moves about 28 times a second
# (9: 34, 7: 22), the nearest to zmyrk's pace, so it runs at 8, with teleport on (it wraps at the
# walls, so it plays on unsteered). Both move rates are printed as write calls a second (each
# program writes the terminal about once a move), to show the pair is comparable.
#
# nsnake is installed here, with apt-get, when it is missing (never by the tests).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
me=peer_bench
. "$root/bench/side_by_side.sh"
runs=5
seconds=8
switch=--mute
read_options "$@"
mute=""
[ -z "$switched" ] || mute=--mute
demo=$root/docs/pictures/victory.keys

nsnake=/usr/games/nsnake
[ -x $nsnake ] || install nsnake
command -v tmux >/dev/null || { echo "peer_bench: tmux is missing" >&2; exit 1; }

work=$(mktemp -d)
sock=""
cleanup() {
  [ -z "$sock" ] || tmux -L "$sock" kill-server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

# nsnake's settings live in its home: a fresh one with the speed and teleport set.
mkdir -p "$work/home/.local/share/nsnake"
cat >"$work/home/.local/share/nsnake/settings.ini" <<'EOF'
[screen]
center_horizontal=1
center_vertical=1
borders=1
fancy_borders=1
outer_border=1

[game]
random_walls=0
fruits_at_once=3
teleport=1
board_scroll_delay=1000
board_scroll_up=0
board_scroll_down=0
board_scroll_left=0
board_scroll_right=0
starting_speed=8
board_size=2
EOF

echo "zmyrk ${mute:-with sound (SDL dummy driver)} at speed 9 against nsnake at speed 8, $seconds s a run"
printf '%-4s %11s %11s %7s %11s %11s %7s %9s %9s\n' run "zmyrk ms/s" "nsnake ms/s" "CPU x" \
  "zmyrk wk/s" "nsnake wk/s" "wake x" "zmyrk w/s" "nsnake w/s"
i=1
while [ $i -le "$runs" ]; do
  sock=peer-bench-$$-$i
  tmux -L "$sock" -f /dev/null new-session -d -x 161 -y 25 \
    "exec env SDL_AUDIODRIVER=dummy TERM=xterm-256color '$zmyrk' $mute --demo '$demo'"
  tmux -L "$sock" split-window -h -l 80 "exec env HOME='$work/home' TERM=xterm-256color $nsnake"
  zpid=$(tmux -L "$sock" display-message -p -t '{left}' '#{pane_pid}')
  npid=$(tmux -L "$sock" display-message -p -t '{right}' '#{pane_pid}')
  sleep 1
  tmux -L "$sock" send-keys -t '{right}' Enter  # nsnake's menu: Arcade Mode
  # zmyrk's demo is through its intro and level screen, both are moving.
  sleep 3
  z0=$(proc_costs "$zpid")
  n0=$(proc_costs "$npid")
  sleep "$seconds"
  z1=$(proc_costs "$zpid")
  n1=$(proc_costs "$npid")
  kill -0 "$zpid" 2>/dev/null && kill -0 "$npid" 2>/dev/null || z1=""
  # shellcheck disable=SC2086
  line=$(echo $z0 $z1 $n0 $n1 | awk -v s="$seconds" -v run=$i '
    NF == 12 {
      zc = ($4 - $1) / 1e6 / s; zw = ($5 - $2) / s; zy = ($6 - $3) / s
      nc = ($10 - $7) / 1e6 / s; nw = ($11 - $8) / s; ny = ($12 - $9) / s
      printf "%-4d %11.2f %11.2f %7.2f %11.1f %11.1f %7.2f %9.1f %9.1f\n",
        run, zc, nc, zc / nc, zw, nw, zw / nw, zy, ny
    }')
  keep_run $i "$line"
  tmux -L "$sock" kill-server 2>/dev/null || true
  sock=""
  i=$((i + 1))
done
summary "over all threads, zmyrk / nsnake" " (target: at most 0.7 with sound)"
