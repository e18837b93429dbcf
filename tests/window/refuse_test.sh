# Without a display the window is refused in one line, status 1; --aspect without --window is a
# usage error. Needs no X server.
ZMYRK=${1:?usage: $0 zmyrk}
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy \
  "$ZMYRK" --window --mute 2>&1 >/dev/null)
status=$?
[ "$status" = 1 ] || { echo "FAIL: exit status $status without a display, want 1"; exit 1; }
[ "$(printf '%s\n' "$out" | wc -l)" = 1 ] || { echo "FAIL: want one line, got: $out"; exit 1; }
case $out in "zmyrk: no display"*) ;; *) echo "FAIL: the line says: $out"; exit 1 ;; esac
"$ZMYRK" --aspect </dev/null >/dev/null 2>&1
status=$?
[ "$status" = 2 ] || { echo "FAIL: --aspect alone exits $status, want 2"; exit 1; }
echo PASS
