# A gamepad in the window: SDL's virtual game controller drives a game from the title to its
# Escape (tests/window/pad_window.cpp), on a private Xvfb server; then with two pads, the first
# pulled out mid-game; then a pad whose buttons A and B are swapped, set back by a mapping in
# SDL_GAMECONTROLLERCONFIG for its GUID; then a pad in a demo's player (Start pauses and plays, A
# plays on, B held ends the viewer's game).
#   pad_test.sh ZMYRK ZMYRK_REPLAY X_CLOSE PAD_WINDOW
. "$(dirname "$0")/lib.sh"
PAD_WINDOW=${4:?usage: $0 zmyrk zmyrk-replay x_close pad_window}
"$PAD_WINDOW" || exit
"$PAD_WINDOW" replug || exit
# The virtual pad's own mapping is button n for SDL's button n; this one swaps a and b. Its GUID
# is the pad's without the name's CRC (bytes 2 and 3), as mappings are written for any pad of a
# kind: SDL takes the pad's own mapping over one for the very GUID.
guid=$("$PAD_WINDOW" guid | sed 's/^\(....\)..../\10000/') || exit
mapping="$guid,A and B swapped,a:b1,b:b0,x:b2,y:b3,back:b4,guide:b5,start:b6,leftstick:b7,"
mapping="${mapping}rightstick:b8,leftshoulder:b9,rightshoulder:b10,dpup:b11,dpdown:b12,"
mapping="${mapping}dpleft:b13,dpright:b14,leftx:a0,lefty:a1,rightx:a2,righty:a3,lefttrigger:a4,"
mapping="${mapping}righttrigger:a5,"
SDL_GAMECONTROLLERCONFIG=$mapping "$PAD_WINDOW" swapped || exit
"$PAD_WINDOW" demo
