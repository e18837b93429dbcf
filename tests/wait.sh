# wait_until DESCRIPTION COMMAND...: polls, every $STEP seconds (0.05 unless set), until the
# command succeeds; after $PATIENCE looks it fails (the sourcing script's fail) with the
# description. Shared by the terminal and the window tests.
wait_until() {
  what=$1
  shift
  n=0
  until "$@"; do
    n=$((n + 1))
    [ $n -ge "$PATIENCE" ] && fail "timed out waiting for $what"
    sleep "${STEP:-0.05}"
  done
}
