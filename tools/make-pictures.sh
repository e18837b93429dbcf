#!/bin/sh
# Makes the README's pictures from the key scripts kept beside them: every docs/pictures/NAME.keys
# is replayed with zmyrk-replay in virtual time and its end screen, as the VGA card shows it,
# becomes docs/pictures/NAME.png (720 x 400). Pictures are compared byte for byte: the same
# libpng and zlib write the same bytes every time.
#   tools/make-pictures.sh             build zmyrk-replay and write the pictures
#   tools/make-pictures.sh --check     write nothing; fail if a picture is not what its script makes
#   tools/make-pictures.sh --rescript  first make again every script that names the command that
#                                      made it ("# made by: zmyrk-bot-keys ..."): the bot's games
#   --replay FILE                      use this zmyrk-replay instead of building one
#   --bot-keys FILE                    use this zmyrk-bot-keys (for --rescript)
#   --build-dir DIR                    build them in DIR instead of build/pictures
# A script may say "# replay-time: SECONDS" (the clock at the start, which seeds the game) and
# "# end: exit|break|blocked" (how its replay must end).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
pictures=$root/docs/pictures
check=no
rescript=no
replay=""
bot_keys=""
build_dir=$root/build/pictures
while [ $# -gt 0 ]; do
  case $1 in
    --check) check=yes ;;
    --rescript) rescript=yes ;;
    --replay) replay=$2; shift ;;
    --bot-keys) bot_keys=$2; shift ;;
    --build-dir) build_dir=$2; shift ;;
    *) echo "usage: tools/make-pictures.sh [--check] [--rescript] [--replay FILE]" \
         "[--bot-keys FILE] [--build-dir DIR]" >&2
       exit 2 ;;
  esac
  shift
done

build() {  # build TARGET: builds it in the build directory and prints its path
  dir=$build_dir
  mkdir -p "$dir"
  if ! { cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
           -DZMYRK_BENCH=OFF &&
         cmake --build "$dir" -j "$(nproc 2>/dev/null || echo 2)" --target "$1"; } \
       >"$dir/make-pictures.log" 2>&1; then
    tail -20 "$dir/make-pictures.log" >&2
    echo "make-pictures: building $1 failed; the whole log is in $dir/make-pictures.log" >&2
    exit 1
  fi
  find "$dir" -name "$1" -type f -perm -u+x | head -n 1
}

header() {  # header FILE NAME: the value of a "# NAME: value" line
  sed -n "s/^# $2: *//p" "$1" | head -n 1
}

if [ "$rescript" = yes ]; then
  [ -n "$bot_keys" ] || bot_keys=$(build zmyrk-bot-keys)
  for script in "$pictures"/*.keys; do
    made_by=$(header "$script" "made by")
    case $made_by in
      zmyrk-bot-keys*) ;;
      *) continue ;;
    esac
    echo "make-pictures: $(basename "$script"): $made_by"
    # The words after the command are its options, none of which holds a blank.
    # shellcheck disable=SC2086
    "$bot_keys" ${made_by#zmyrk-bot-keys} >"$script.new"
    mv "$script.new" "$script"
  done
fi

[ -n "$replay" ] || replay=$(build zmyrk-replay)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zmyrk-pictures.XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
status=0
for script in "$pictures"/*.keys; do
  name=$(basename "$script" .keys)
  time=$(header "$script" "replay-time")
  "$replay" --time "${time:-0}" --png "$scratch/$name.png" "$script" >"$scratch/$name.json"
  want=$(header "$script" end)
  if [ -n "$want" ] && ! grep -q "^{\"end\": \"$want\"" "$scratch/$name.json"; then
    echo "make-pictures: $name.keys should end '$want': $(head -c 40 "$scratch/$name.json")" >&2
    status=1
    continue
  fi
  if [ "$check" = yes ]; then
    if ! cmp -s "$scratch/$name.png" "$pictures/$name.png"; then
      echo "make-pictures: docs/pictures/$name.png is not what $name.keys makes" >&2
      status=1
    fi
  elif ! cmp -s "$scratch/$name.png" "$pictures/$name.png"; then
    cp "$scratch/$name.png" "$pictures/$name.png"
    echo "make-pictures: wrote docs/pictures/$name.png"
  fi
done
for picture in "$pictures"/*.png "$pictures"/*.svg; do
  [ -e "$picture" ] || continue
  if [ ! -e "${picture%.*}.keys" ]; then
    echo "make-pictures: docs/pictures/$(basename "$picture") has no key script" >&2
    status=1
  fi
done
[ "$status" -eq 0 ] && [ "$check" = yes ] && echo "make-pictures: every picture is up to date"
exit "$status"
