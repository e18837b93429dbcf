# A gamepad in the window: SDL's virtual game controller drives a game from the title to its
# Escape (tests/window/pad_window.cpp), on a private Xvfb server; then with two pads, the first
# pulled out mid-game.
#   pad_test.sh ZMYRK ZMYRK_REPLAY X_CLOSE PAD_WINDOW
. "$(dirname "$0")/lib.sh"
PAD_WINDOW=${4:?usage: $0 zmyrk zmyrk-replay x_close pad_window}
"$PAD_WINDOW" || exit
"$PAD_WINDOW" replug
