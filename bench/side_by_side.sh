# shellcheck shell=sh
# What the side-by-side benchmark scripts share; sourced by them, with `me` set to the script's
# name for its messages.

# zmyrk_path [PATH]: the zmyrk to measure, made absolute: PATH, else the development build's,
# else the one on PATH; the script ends when there is none.
zmyrk_path() {
  z=${1:-$(cd "$(dirname "$0")/.." && pwd)/build/dev/apps/zmyrk}
  [ -x "$z" ] || [ -n "${1:-}" ] || z=$(command -v zmyrk || true)
  [ -x "$z" ] || { echo "${me:-bench}: no zmyrk to run (give its path)" >&2; exit 2; }
  echo "$(cd "$(dirname "$z")" && pwd)/$(basename "$z")"
}

# read_options ARG...: the command line both scripts take, [--runs N] [--seconds S] [SWITCH]
# [path/to/zmyrk], -h or --help printing the script's head comment. Sets runs and seconds (left
# as they are when not given), switched (yes when the script's own SWITCH, named by `switch`, was
# given, else empty) and zmyrk (its path, made absolute by zmyrk_path).
# shellcheck disable=SC2034 # runs, seconds and switched are the sourcing script's
read_options() {
  switched=""
  zmyrk=""
  while [ $# -gt 0 ]; do
    case $1 in
      --runs) runs=$2; shift 2 ;;
      --seconds) seconds=$2; shift 2 ;;
      -h|--help) sed -n '2,/^set -eu/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
      -*)
        [ "$1" = "${switch:-}" ] || { echo "${me:-bench}: unknown option $1" >&2; exit 2; }
        switched=yes; shift ;;
      *) zmyrk=$1; shift ;;
    esac
  done
  zmyrk=$(zmyrk_path "$zmyrk")
}

# install PACKAGE...: the peer's Debian packages, with apt-get (as root, or through sudo).
install() {
  echo "${me:-bench}: installing $*"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get install -y -qq --no-install-recommends "$@" >/dev/null ||
    { echo "${me:-bench}: cannot install $*" >&2; exit 1; }
}

# proc_costs PID...: "CPU_NS SWITCHES WRITES" summed over every
# thread of the given processes: CPU time run (schedstat), context switches voluntary and not
# (each a wake-up or a preemption), and write calls (/proc/PID/io, the process as a whole).
proc_costs() {
  for pid in "$@"; do
    for task in /proc/"$pid"/task/*; do
      [ -r "$task/schedstat" ] || continue
      printf 'cpu %s\n' "$(cut -d' ' -f1 "$task/schedstat" 2>/dev/null || echo 0)"
      grep -s ctxt_switches "$task/status" | sed 's/^[a-z_]*:/sw/'
    done
    grep -s '^syscw:' /proc/"$pid"/io | sed 's/^syscw:/wr/'
  done | awk '$1 == "cpu" { c += $2 } $1 == "sw" { s += $2 } $1 == "wr" { w += $2 }
    END { printf "%.0f %.0f %.0f\n", c, s, w }'
}

# range NUMBER...: "LOWEST to HIGHEST".
range() {
  echo "$@" | awk '{ lo = hi = $1; for (i = 2; i <= NF; ++i) { if ($i < lo) lo = $i; if ($i > hi) hi = $i }
    printf "%.2f to %.2f\n", lo, hi }'
}

# keep_run RUN ROW: prints run RUN's row (empty: the run failed) and keeps its two ratios, the CPU's
# in the 4th column and the wake-ups' in the 7th, for `summary`.
cpu_ratios=""
wake_ratios=""
keep_run() {
  if [ -z "$2" ]; then
    echo "run $1: a program ended early"
    return
  fi
  echo "$2"
  cpu_ratios="$cpu_ratios $(echo "$2" | awk '{ print $4 }')"
  wake_ratios="$wake_ratios $(echo "$2" | awk '{ print $7 }')"
}

# summary WHAT TARGET: the ranges of the ratios kept, over the runs.
summary() {
  [ -n "$cpu_ratios" ] || return 0
  # shellcheck disable=SC2086
  echo "CPU $1: $(range $cpu_ratios)$2"
  # shellcheck disable=SC2086
  echo "wake-ups $1: $(range $wake_ratios)"
}
