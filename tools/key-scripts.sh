# Shared by tools/make-pictures.sh and tools/refresh-corpus.sh, which replay key scripts: sourced
# after setting root (the source tree) and build_dir (the default place to build what they need). A script
# may say "# made by: zmyrk-bot-keys OPTIONS" (the command that recorded it), "# replay-time:
# SECONDS" (the clock at the start, which seeds the game) and "# end: exit|break|blocked" (how
# its replay must end).

# parse_options "$@": the options both take; sets check, rescript, replay, bot_keys, build_dir.
# shellcheck disable=SC2034  # the variables are the sourcing script's
parse_options() {
  check=no
  rescript=no
  replay=""
  bot_keys=""
  while [ $# -gt 0 ]; do
    case $1 in
      --check) check=yes ;;
      --rescript) rescript=yes ;;
      --replay) replay=$2; shift ;;
      --bot-keys) bot_keys=$2; shift ;;
      --build-dir) build_dir=$2; shift ;;
      *) name="tools/$(basename "$0")"
         printf 'usage: %s [--check] [--rescript] [--replay FILE]\n%*s [--bot-keys FILE] [--build-dir DIR]\n' \
           "$name" $((${#name} + 7)) '' >&2
         exit 2 ;;
    esac
    shift
  done
}

# build_tool TARGET: builds it in build_dir and prints its path.
# shellcheck disable=SC2154  # root is the sourcing script's
build_tool() {
  mkdir -p "$build_dir"
  if ! { cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
           -DBUILD_TESTING=OFF -DZMYRK_BENCH=OFF &&
         cmake --build "$build_dir" -j "$(nproc 2>/dev/null || echo 2)" --target "$1"; } \
       >"$build_dir/build-$1.log" 2>&1; then
    tail -20 "$build_dir/build-$1.log" >&2
    echo "$(basename "$0" .sh): building $1 failed; the whole log is in $build_dir/build-$1.log" >&2
    exit 1
  fi
  find "$build_dir" -name "$1" -type f -perm -u+x | head -n 1
}

# script_header FILE NAME: the value of the script's "# NAME: value" line.
script_header() {
  sed -n "s/^# $2: *//p" "$1" | head -n 1
}

# rescript BOT_KEYS SCRIPT...: records again every script whose "# made by:" line names
# zmyrk-bot-keys, with the options written there; other scripts are left as they are.
rescript() {
  rs_bot=$1
  shift
  for rs_script in "$@"; do
    rs_made_by=$(script_header "$rs_script" "made by")
    case $rs_made_by in
      zmyrk-bot-keys*) ;;
      *) continue ;;
    esac
    echo "$(basename "$0" .sh): $(basename "$rs_script"): $rs_made_by"
    # The words after the command are its options, none of which holds a blank.
    # shellcheck disable=SC2086
    "$rs_bot" ${rs_made_by#zmyrk-bot-keys} >"$rs_script.new" || {
      rm -f "$rs_script.new"
      exit 1
    }
    mv "$rs_script.new" "$rs_script"
  done
}

# replay_script REPLAY SCRIPT JSON [zmyrk-replay options...]: replays a script at the start time
# its "# replay-time:" line gives, and checks that it ends as its "# end:" line says.
replay_script() {
  rp_replay=$1 rp_script=$2 rp_json=$3
  shift 3
  rp_time=$(script_header "$rp_script" "replay-time")
  "$rp_replay" --time "${rp_time:-0}" "$@" "$rp_script" >"$rp_json" || {
    echo "$(basename "$0" .sh): zmyrk-replay failed on $rp_script" >&2
    return 1
  }
  rp_end=$(script_header "$rp_script" end)
  if [ -n "$rp_end" ] && ! grep -q "^{\"end\": \"$rp_end\"" "$rp_json"; then
    echo "$(basename "$0" .sh): $(basename "$rp_script") should end '$rp_end':" \
      "$(head -c 40 "$rp_json")" >&2
    return 1
  fi
}
