# A disk that fills in play cuts the recording and the kept copy, never empties them: each keeps
# its whole lines (and "# cut here" where it fits), replays to where it stops, and one line after
# the game says where that is. The disk is a tmpfs of 16 KiB with a page free for each file, in
# folders so deep that the first line (which names the file) takes most of the page: a few dozen
# keys fill the rest.
#   full_disk_test.sh ZMYRK ZMYRK_REPLAY
. "$(dirname "$0")/lib.sh"
REPLAY=${2:?usage: $0 zmyrk zmyrk-replay}
case $REPLAY in /*) ;; *) REPLAY=$(pwd)/$REPLAY ;; esac

DISK=$WORK/disk
mkdir "$DISK"
if [ "$(id -u)" -ne 0 ] || ! mount -t tmpfs -o size=16k,mode=0755 zmyrk-full "$DISK" 2>/dev/null; then
  echo "SKIP: a small tmpfs cannot be mounted here (it takes root and a kernel that allows it)"
  exit 77
fi
# The game gone (it may hold a file open) and the disk unmounted before the work folder goes.
trap 'tm kill-server >/dev/null 2>&1; sleep 0.2; umount "$DISK" 2>/dev/null; cleanup' EXIT
# Full, then two pages (4 KiB each) given back: one for the recording, one for the kept game.
dd if=/dev/zero of="$DISK/filler" bs=1024 count=64 2>/dev/null
truncate -s -8192 "$DISK/filler"
deep=$DISK
for level in 1 2 3 4 5 6 7 8 9 10 11 12 13 14; do
  deep=$deep/$(printf "%0250d" "$level")
done
mkdir -p "$deep/state"
STATE=$deep/state

# The game's first four keys, then 20 the game drops in play (it goes on along the start row; a
# tick apart, so that none waits in the queue), then Escape: some 25 lines of keys of about 30
# bytes, more than the page holds past the first line.
keys=$deep/rec.keys
GAME_ARGS="--record $keys"
start_game
GAME_ARGS=
into_play 5 1
i=0
while [ $i -lt 20 ]; do
  tm send-keys -t game x
  sleep 0.2
  i=$((i + 1))
done
tm send-keys -t game Escape
expect_clean_exit 0

set -- "$STATE"/zmyrk/games/*.keys
{ [ $# -eq 1 ] && [ -f "$1" ]; } || fail "kept: $(ls -A "$STATE/zmyrk/games" 2>&1)"
kept=$1
moment='[0-9]*:[0-9][0-9]\.[0-9]\{3\}'
why='No space left on device'
[ "$(wc -l <"$WORK/stderr")" -eq 2 ] || fail "the game said $(wc -l <"$WORK/stderr") lines"
grep -qx "zmyrk: the recording stops at $moment: $why; $keys keeps the game up to there" \
  "$WORK/stderr" || fail "no line for the recording"
grep -qx "zmyrk: the kept game stops at $moment: $why; $kept keeps the game up to there" \
  "$WORK/stderr" || fail "no line for the kept game"

for file in "$keys" "$kept"; do
  # Whole lines only: the last byte is a newline, the last line a key line or the cut.
  [ "$(tail -c 1 "$file" | od -An -c | tr -d ' ')" = '\n' ] || fail "$file ends in a partial line"
  last=$(tail -n 1 "$file")
  case $last in
    "# cut here: $why" | [0-9]*) ;;
    *) fail "$file ends with '$last'" ;;
  esac
  [ "$(wc -c <"$file")" -gt 3900 ] || fail "$file keeps only $(wc -c <"$file") bytes"
  [ "$(grep -c '^[0-9]' "$file")" -ge 4 ] || fail "$file keeps not even the game's start"
  # It replays, every screen line holding, to the moment the message names.
  "$REPLAY" "$file" >"$WORK/cut.json" 2>"$WORK/cut.err" ||
    fail "the replay of $file: $(cat "$WORK/cut.err")"
  grep -q '"end": "blocked"' "$WORK/cut.json" || fail "the replay of $file did not run out of keys"
done
echo PASS
