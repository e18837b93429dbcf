# A demo in the window plays its script live to the screen the replay ends on; that last screen
# stays until a key, and then the program ends with status 0.
. "$(dirname "$0")/lib.sh"

printf '# zmyrk-replay --time 1700000000 demo\n0 space\n300 3\n600 9\n900 up\n1500 up\n2100 left\n' \
  >"$WORK/rec"
expected_from_recording "$WORK/end.png"
GAME_AREA=720x400+0+0  # the player's bar is under the picture
start_game --mute --demo "$WORK/rec"
expect_shows "the replay's end screen" "$WORK/end.png"
sleep 1
game_ended && fail "the demo's window closed by itself"
keys space
expect_exit 0
echo PASS
