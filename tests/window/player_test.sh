# A demo's player in the window: opened paused at a moment, sought on, back and to the start, each
# time showing pixel for pixel the picture of the replay's screen at that moment (zmyrk-screen-at
# drawn by the VGA renderer); taken over, the viewer's game is kept.
#   player_test.sh ZMYRK ZMYRK_REPLAY ZMYRK_SCREEN_AT ZMYRK_RENDER_CELLS DEMO
. "$(dirname "$0")/lib.sh"
SCREEN_AT=${3:?usage: $0 zmyrk zmyrk-replay zmyrk-screen-at zmyrk-render-cells demo.keys}
RENDER_CELLS=${4:?usage: $0 zmyrk zmyrk-replay zmyrk-screen-at zmyrk-render-cells demo.keys}
DEMO=${5:?usage: $0 zmyrk zmyrk-replay zmyrk-screen-at zmyrk-render-cells demo.keys}
GAME_AREA=720x400+0+0  # the player's bar is under the picture

# moment_png MS PNG: the replay's screen at MS of the demo's clock, as the VGA card drew it.
moment_png() {
  "$SCREEN_AT" 0 "$1" "$DEMO" >"$WORK/at.json" || fail "zmyrk-screen-at refused the demo"
  for rows in chars attrs; do
    sed -n "/^\"$rows\": \\[/,/^\\]/p" "$WORK/at.json" | sed '1d;$d' | sed 's/^  "//; s/",\{0,1\}$//'
  done | "$RENDER_CELLS" >"$WORK/at.rgb" || fail "zmyrk-render-cells refused the screen"
  convert -size 720x400 -depth 8 "rgb:$WORK/at.rgb" "$2"
}
expect_moment() {
  moment_png "$1" "$WORK/moment.png"
  expect_shows "the screen at $1 ms" "$WORK/moment.png"
}

start_game --mute --demo "$DEMO" --at 0:30
expect_moment 30000
keys Right
expect_moment 35000
keys Left Left
expect_moment 25000
keys Next
expect_moment 85000
keys Home
expect_moment 0
keys space
sleep 0.5
keys Escape
expect_exit 0
[ -d "$XDG_STATE_HOME/zmyrk/games" ] && fail "a demo was kept as a game"

# Taken over at 0:30: the viewer's game, kept.
start_game --mute --demo "$DEMO" --at 0:30
expect_moment 30000
keys Return ctrl+c
expect_exit 0
set -- "$XDG_STATE_HOME"/zmyrk/games/*.keys
if [ $# -ne 1 ] || [ ! -f "$1" ]; then fail "the viewer's game was not kept"; fi
echo PASS
