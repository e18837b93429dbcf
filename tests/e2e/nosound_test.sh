# Without a sound device the game plays silently and says so after it ends, on one short line
# that an 80-column terminal shows without wrapping.
. "$(dirname "$0")/lib.sh"

# An ALSA device that does not exist: the sound card's open fails on any machine.
GAME_WRAP="env SDL_AUDIODRIVER=alsa AUDIODEV=zmyrk-no-such-device"
start_game
into_play
tm send-keys -t game Escape
expect_clean_exit 0
[ "$(wc -l <"$WORK/stderr")" -eq 1 ] || fail "not one line on standard error"
line=$(cat "$WORK/stderr")
case $line in "zmyrk: played without sound"*) ;; *) fail "no word of the missing sound: $line" ;; esac
[ "$(printf '%s' "$line" | wc -m)" -lt 80 ] || fail "the line wraps at 80 columns: $line"
echo PASS
