#!/bin/sh
# Checks that the README's two commands work on a bare Debian 12: makes a minimal root with
# debootstrap (from the apt source this machine is configured with), puts a fresh clone of the
# project in it, and runs there, as root, with no terminal and nothing on standard input:
#   1. ./play.sh   its set-up and build (the game itself then refuses: there is no terminal)
#   2. ./test.sh   the whole suite (./test.sh --quick with --quick); an end-to-end or package
#                  test that skips itself there (a tool missing) fails the check
#   3. ./play.sh   again, in a tmux pane of 80 x 25 (tmux is there now): the title screen shows
# Usage: tools/bare-check.sh [--quick] [--worktree] [--keep] [--dir DIR] [--mirror URL]
#   --quick     run ./test.sh --quick instead of the whole suite
#   --worktree  copy the work tree as it is (tracked and new files) instead of a clone of HEAD
#   --keep      leave the root in place afterwards (it is removed otherwise)
#   --dir DIR   make the root in DIR (default: a new directory under /var/tmp)
#   --mirror U  the Debian archive to bootstrap from (default: the first one apt is set up with)
# Needs root and debootstrap (apt-get install debootstrap). Prints how long each step took;
# exits non-zero at the first step that fails, with the tail of its log.
set -eu
src=$(cd "$(dirname "$0")/.." && pwd)
quick=no worktree=no keep=no dir="" mirror=""
while [ $# -gt 0 ]; do
  case $1 in
    --quick) quick=yes ;;
    --worktree) worktree=yes ;;
    --keep) keep=yes ;;
    --dir) dir=$2; shift ;;
    --mirror) mirror=$2; shift ;;
    *) printf '%s\n' "usage: tools/bare-check.sh [--quick] [--worktree] [--keep] [--dir DIR]" \
         "                           [--mirror URL]" >&2
       exit 2 ;;
  esac
  shift
done

say() { printf 'bare-check: %s\n' "$*"; }
die() { say "$*" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || die "must run as root (debootstrap, chroot and mounts)"
command -v debootstrap >/dev/null 2>&1 || die "debootstrap is missing: apt-get install debootstrap"
command -v unshare >/dev/null 2>&1 || die "unshare is missing (util-linux)"

# The archive apt uses here: a one-line source ("deb URL bookworm ...") or a deb822 file
# ("URIs: URL" in a stanza of "Types: deb" for bookworm). The first that serves bookworm wins.
find_mirror() {
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk '$1 == "deb" { i = 2; if ($i ~ /^\[/) while ($i !~ /\]$/) i++; if ($i ~ /^\[/ || $i ~ /\]$/) i++
                       if ($(i + 1) == "bookworm") { print $i; exit } }' "$f"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk 'BEGIN { RS = ""; FS = "\n" }
         { deb = 0; uri = ""; suite = 0
           for (i = 1; i <= NF; i++) {
             if ($i ~ /^Types:.*[ \t]deb([ \t]|$)/) deb = 1
             if ($i ~ /^URIs:/) { split($i, w, /[ \t]+/); uri = w[2] }
             if ($i ~ /^Suites:.*[ \t]bookworm([ \t]|$)/) suite = 1
             if ($i ~ /^Enabled:[ \t]*no/) deb = 0
           }
           if (deb && suite && uri != "") { print uri; exit } }' "$f"
  done
}
[ -n "$mirror" ] || mirror=$(find_mirror | head -n 1)
[ -n "$mirror" ] || die "no apt source for bookworm found in /etc/apt; give one with --mirror"

if [ -z "$dir" ]; then
  dir=$(mktemp -d /var/tmp/zmyrk-bare.XXXXXX)
else
  [ ! -e "$dir" ] || [ -z "$(ls -A "$dir")" ] || die "$dir exists and is not empty"
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
fi
root=$dir/root
logs=$dir/logs
mkdir -p "$root" "$logs"

# Processes left running in the root (a tmux server, say) are ended by their ids; the mounts
# live in mount namespaces of their own and go with them, so nothing of the machine's own /dev is ever
# under the tree removed here (and if something is mounted there after all, nothing is removed).
# After a failure the logs stay (the root goes unless --keep); after success nothing stays.
passed=no
cleanup() {
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/root" 2>/dev/null)" = "$root" ] && kill -9 "${p#/proc/}" 2>/dev/null
  done
  if grep -q " $root/" /proc/self/mounts; then
    say "something is still mounted under $root; left in place:" >&2
    grep " $root/" /proc/self/mounts >&2
  elif [ "$keep" = yes ]; then
    say "the root stays in $root"
  elif [ "$passed" = yes ]; then
    rm -rf "$dir"
  else
    rm -rf "$root"
    say "the logs stay in $logs"
  fi
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

now() { date +%s; }
started=$(now)
# step NAME LOG COMMAND...: runs a command, says how long it took, shows the log's tail on failure.
step() {
  name=$1 log=$logs/$2
  shift 2
  t0=$(now)
  say "$name ..."
  if "$@" >"$log" 2>&1; then
    say "$name: done in $(($(now) - t0)) s"
  else
    status=$?
    tail -n 40 "$log" >&2
    die "$name: failed (status $status) after $(($(now) - t0)) s; the whole log is in $log"
  fi
}

# In a mount namespace of its own too: whatever debootstrap mounts in the root (/proc, /sys, and
# device nodes bound in where it cannot make them) goes with it, even if it is killed.
step "debootstrap --variant=minbase bookworm from $mirror" debootstrap.log \
  unshare --mount --propagation private \
  debootstrap --variant=minbase bookworm "$root" "$mirror"
# Name resolution for apt inside, as the machine itself has it; and the certificate authorities
# the machine's administrator added (a network that inspects TLS needs them for npm's registry),
# which the root's ca-certificates takes in when the set-up installs it.
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
# The suites apt takes packages from, as the machine has them: a Debian 12 as installed follows
# bookworm-updates and the security archive too, and a package that the point release fixed
# (a browser, say) must be the one the tests meet here as well.
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  mkdir -p "$root/etc/apt/sources.list.d"
  cp -L "$f" "$root$f"
done
if [ -d /usr/local/share/ca-certificates ]; then
  mkdir -p "$root/usr/local/share/ca-certificates"
  cp -RL /usr/local/share/ca-certificates/. "$root/usr/local/share/ca-certificates/"
fi

# The project as a fresh clone would have it (CI runs in one), or the work tree as it is.
copy_project() {
  dest=$root/root/zmyrk
  if [ "$worktree" = yes ]; then
    mkdir -p "$dest" &&
      (cd "$src" && git ls-files -z --cached --others --exclude-standard |
        tar --null --files-from=- --ignore-failed-read -cf -) | tar -C "$dest" -xf - &&
      git -C "$dest" init -q && git -C "$dest" add -A &&
      git -C "$dest" -c user.name=bare-check -c user.email=bare-check@localhost \
        commit -q -m "the work tree"
  else
    git clone -q --no-local --depth 1 "file://$src" "$dest"
  fi
}
step "copying the project in" copy.log copy_project

# in_root COMMAND: runs a shell command in /root/zmyrk inside the root, as a session leader with
# no controlling terminal, standard input from /dev/null and a bare login's environment.
in_root() {
  # shellcheck disable=SC2016  # the command is expanded inside the root
  unshare --mount --propagation private sh -c '
    set -e
    root=$1
    shift
    mount -t proc proc "$root/proc"
    mount -t sysfs sysfs "$root/sys"
    mount --rbind /dev "$root/dev"
    exec chroot "$root" /usr/bin/env -i HOME=/root LOGNAME=root USER=root SHELL=/bin/sh \
      PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      setsid -w sh -c "cd /root/zmyrk && $*"' in_root "$root" "$@" </dev/null
}

# 1. The game's set-up and build. With no terminal the game refuses to start, with its one line.
play_no_terminal() {
  set +e
  in_root ./play.sh
  status=$?
  set -e
  [ -x "$root/root/zmyrk/build/play/apps/zmyrk" ] || { echo "no build/play/apps/zmyrk"; return 1; }
  [ "$status" -eq 1 ] || { echo "play.sh exited $status, not 1 (the game's refusal)"; return 1; }
}
step "./play.sh (set-up and build; no terminal, so the game refuses)" play.log play_no_terminal
grep -q "not a terminal\|TERM is not set" "$logs/play.log" ||
  die "./play.sh did not end in the game's refusal: $(tail -n 5 "$logs/play.log")"

test_args=""
[ "$quick" = yes ] && test_args=--quick
step "./test.sh $test_args" test.log in_root ./test.sh $test_args
grep -E "tests passed|tests failed|Total Test time" "$logs/test.log" | sed 's/^/  /' || true
# A script test (e2e_*, package_test: named without a dot) that skips itself there does so
# because tmux or a packaging tool is missing: the set-up is short of a package, which is just
# what this check is for. GoogleTest cases (Suite.Case) may skip for reasons of their own, such
# as running as root; they are listed.
grep -E '\*\*\*Skipped|Not Run' "$logs/test.log" >"$logs/skipped.txt" || true
if grep -E 'Test +#[0-9]+: [^ .]+ \.' "$logs/skipped.txt" >"$logs/skipped-scripts.txt"; then
  sed 's/^/  /' "$logs/skipped-scripts.txt" >&2
  die "./test.sh skipped script tests on a bare machine: the set-up misses what they need"
fi
[ -s "$logs/skipped.txt" ] && { say "skipped by GoogleTest there:"; sed 's/^/  /' "$logs/skipped.txt"; }

# 3. The game in a real terminal: tmux, which the test set-up installed, at 80 x 25. The title
# screen must show, and a key must bring the difficulty prompt.
play_in_tmux() {
  # shellcheck disable=SC2016  # expanded inside the root
  in_root '
    export TERM=xterm-256color LC_ALL=C.UTF-8 SDL_AUDIODRIVER=dummy
    tm() { tmux -L bare-check -f /dev/null "$@"; }
    await() {
      for i in $(seq 300); do
        tm capture-pane -p | grep -q "$1" && return 0
        sleep 0.1
      done
      echo "no \"$1\" on the screen:"
      tm capture-pane -p
      tm kill-server
      return 1
    }
    tm new-session -d -x 80 -y 25 "./play.sh; sleep 60"
    await "ЗМЫРК"
    tm send-keys x
    await "Сложнасть"
    tm capture-pane -p
    tm kill-server'
}
step "./play.sh in an 80 x 25 tmux pane: the title screen, a key, the first prompt" \
  play-tmux.log play_in_tmux
grep -v '^ *$' "$logs/play-tmux.log" | sed 's/^/  | /'
passed=yes
say "all passed in $(($(now) - started)) s"
