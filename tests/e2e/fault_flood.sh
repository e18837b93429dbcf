# A flood of 100 000 random bytes typed at every stage of a run. The game must read all of it
# at once (a key that comes while 15 wait is lost, as on the PC, and must not sit in the
# terminal's buffer to reach the game long after), survive it, keep its memory, and still answer
# a few real keys within the time the 15 queued junk keys take.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/stages.sh"

FLOOD_BYTES=100000
# The flood must be read within this many seconds: the terminal hands it over in far less.
READ_PATIENCE=5
# A real key after the flood waits at most behind 15 junk keys: 15 menu beeps of 150 ms at a
# prompt, 15 ticks of 151 ms in play at speed 1.
KEY_PATIENCE=120  # looks of 50 ms
# What a flood may add to the resident memory, in kB.
RSS_GROWTH_KB=4096

# make_flood NAME SEED [BYTE...]: FLOOD_BYTES bytes of a Park-Miller generator (exact in awk's
# doubles), without the byte values listed (decimal), into $WORK/NAME. Written as octal escapes
# for printf, 32 a line: awk itself cannot be trusted to write a NUL or a byte above 127.
make_flood() {
  name=$1
  seed=$2
  shift 2
  awk -v seed="$seed" -v n=$FLOOD_BYTES -v skip="$*" 'BEGIN {
    k = split(skip, s, " ")
    for (i = 1; i <= k; i++) bad[s[i]] = 1
    x = seed
    for (i = 0; i < n; i++) {
      do { x = (x * 16807) % 2147483647; b = int(x / 8388608) } while (b in bad)
      printf "\\%03o", b
      if (i % 32 == 31) printf "\n"
    }
  }' | while read -r line; do
    # shellcheck disable=SC2059  # each line is awk's octal escapes, for printf to make bytes of
    printf "$line"
  done >"$WORK/$name"
  [ "$(wc -c <"$WORK/$name")" -eq $FLOOD_BYTES ] || fail "the flood $name was not made"
}

# The alphabets. At a prompt nothing may answer it: no digit 1..9, and no keypad digit
# (ESC O q .. ESC O y). At the start gate nothing may be an arrow: no CSI or SS3, so no [ or O
# (ESC stays: ESC ESC is an Escape, which the gate drops). In play nothing may steer or end the
# game: no Ctrl+C, no ESC, no H K M P (the arrows' scan codes are read as such). None has the
# terminal's own keys, Ctrl+Z (26) and Ctrl+\ (28): they suspend and quit wherever they come.
# The last one has every byte.
make_flood prompt 20231 26 28 49 50 51 52 53 54 55 56 57 113 114 115 116 117 118 119 120 121
make_flood gate 866 26 28 79 91
make_flood play 1989 3 26 27 28 72 75 77 80
make_flood any 4242

bytes_read() { awk '/^rchar/ { print $2 }' "/proc/$(game_pid)/io"; }
rss_kb() { awk '/^VmRSS/ { print $2 }' "/proc/$(game_pid)/status"; }

# within LOOKS DESCRIPTION COMMAND...: wait_until with a tighter deadline.
within() {
  looks=$1
  shift
  saved=$PATIENCE
  PATIENCE=$looks
  wait_until "$@"
  PATIENCE=$saved
}

# flood STAGE NAME: types the flood NAME in one paste and waits until the game has read it all
# (its read count in /proc has grown by the flood's size), looking every 10 ms. Sets FLOOD_MS
# and RSS_BEFORE. With the "any" flood the game may end on it: then FLOOD_MS stays empty.
flood() {
  RSS_BEFORE=$(rss_kb)
  FLOOD_MS=
  before=$(bytes_read)
  tm load-buffer -b flood "$WORK/$2" || fail "tmux cannot load the flood"
  started=$(now_ms)
  tm paste-buffer -b flood -r -t game
  looks=0
  while :; do
    now=$(bytes_read 2>/dev/null) || {
      [ "$2" = any ] && return 0
      fail "$1: the game ended on the flood"
    }
    got=$((now - before))
    [ $got -ge $FLOOD_BYTES ] && break
    looks=$((looks + 1))
    [ $looks -ge $((READ_PATIENCE * 100)) ] &&
      fail "$1: the game read $got of the flood's $FLOOD_BYTES bytes in $READ_PATIENCE s"
    sleep 0.01
  done
  FLOOD_MS=$(($(now_ms) - started))
}

# After the real keys: memory as before, and the figures.
report() {
  rss=$(rss_kb)
  [ $((rss - RSS_BEFORE)) -le $RSS_GROWTH_KB ] ||
    fail "$1: resident memory grew from $RSS_BEFORE to $rss kB"
  rate=$((FLOOD_BYTES * 1000 / (FLOOD_MS > 0 ? FLOOD_MS : 1)))
  echo "INFO: $1: flood read in $FLOOD_MS ms ($rate bytes/s), VmRSS $RSS_BEFORE -> $rss kB"
}

leave_by_escape() {
  tm send-keys -t game Escape
  expect_clean_exit 0
  expect_quiet_stderr
}

# A paste reaches the game in pieces, and every piece read tops the key queue up to 15 again; a
# digit typed while 15 wait is dropped, as the PC's keyboard buffer dropped it. So the digit is
# typed only after a menu beep (150 ms) has taken one junk key from the queue the last piece
# filled. (Typed at once it gets through only when the whole paste came in one piece, which a
# busy machine does not promise.)
room_at_prompt() { sleep 0.4; }

# From a flooded difficulty prompt to play: each answer is taken although junk keys are queued
# before it, and the next prompt comes.
answer_prompts() {
  within $KEY_PATIENCE "$1: the digit after the flood" screen_text 12 30 "Скорасть  (1-9) ?"
  tm send-keys -t game 1
  within $KEY_PATIENCE "$1: the level after the flood" pane_has "Уравинь - 1"
  tm send-keys -t game Up
  wait_until "$1: the snake to move" head_seen
}

# The head has turned up out of the start row.
head_turned_up() { pane | sed -n "$((TOP + 2)),$((TOP + 21))p" | grep -qF "∙"; }

# At the intro the first byte is the key it waits for; the rest reaches the difficulty prompt.
stage_intro
flood intro prompt
wait_until "the difficulty prompt" screen_text 10 30 "Сложнасть (1-9) ?"
room_at_prompt
tm send-keys -t game 5
answer_prompts intro
report intro
leave_by_escape

stage_prompt
flood prompt prompt
room_at_prompt
tm send-keys -t game 5
answer_prompts prompt
report prompt
leave_by_escape

stage_gate 1
flood gate gate
tm send-keys -t game Up
within $KEY_PATIENCE "gate: the arrow after the flood" head_seen
report gate
leave_by_escape

# In play one key is taken a tick; the flood must not turn the snake, the arrow after it must,
# long before the snake reaches the right edge (some 55 ticks away at 151 ms).
stage_play 1
flood play play
# The flood joins the queue at the game's next tick, and an arrow typed before that tick would
# be dropped with the flood's overflow, as the PC's keyboard buffer dropped it.
sleep 0.4
tm send-keys -t game Up
within $KEY_PATIENCE "play: the arrow after the flood" head_turned_up
report play
leave_by_escape

# At the crash's key wait the first byte starts the level again; the rest meets its start gate.
stage_crash
flood crash gate
wait_until "the level after the crash" pane_has "Жысней - 2"
tm send-keys -t game Up
within $KEY_PATIENCE "crash: the arrow after the flood" head_seen
report crash
leave_by_escape

# The box takes two keys (its own and the intro's); the rest reaches the difficulty prompt.
stage_game_over
flood game_over prompt
wait_until "the difficulty prompt after the box" screen_text 10 30 "Сложнасть (1-9) ?"
room_at_prompt
tm send-keys -t game 5
answer_prompts game_over
pane_has "Жысней - 3" || fail "game_over: a new game without its three lives"
report game_over
leave_by_escape

# Every byte value in play: arrows turn the snake, it may crash, Ctrl+C is the break key.
# Whatever the flood does, the way out is a clean one: the game's own or a SIGTERM.
stage_play 9
flood any any
# A Ctrl+C among the last keys queued ends the game within a tick; one still running half a
# second on gets a SIGTERM (sent earlier it could meet a game already on its way out).
looks=0
while ! game_ended && [ $looks -lt 10 ]; do
  sleep $STEP
  looks=$((looks + 1))
done
want=0
if game_ended; then
  echo "INFO: any: the flood ended the game (status $(cat "$WORK/status"))"
else
  echo "INFO: any: flood read in $FLOOD_MS ms, the game goes on; SIGTERM"
  kill -TERM "$(game_pid)"
  want=143
fi
expect_prompt_exit $want
expect_quiet_stderr
echo PASS
