# shellcheck shell=sh
# Sourced by the benchmark scripts. proc_costs PID...: "CPU_NS SWITCHES WRITES" summed over every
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
