# SIGTERM and SIGHUP from outside at every stage of a run: at each the game leaves at once
# through its normal way out, ends by the signal (status 128 + its number), the terminal as it found it and its last frame
# left above the shell.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/stages.sh"

for stage in intro prompt gate play crash game_over; do
  for sig in TERM:15 HUP:1; do
    "stage_$stage"
    kill -"${sig%:*}" "$(game_pid)"
    expect_prompt_exit $((128 + ${sig#*:}))
    sig=${sig%:*}
    echo "INFO: SIG$sig at $stage: gone after $GONE_MS ms"
    expect_quiet_stderr
    pane_has "$(stage_text $stage)" ||
      fail "SIG$sig at $stage: the last frame is not left on the normal screen"
  done
done
echo PASS
