#!/bin/sh
# Makes the README's pictures from the key scripts kept beside them: every docs/pictures/NAME.keys
# is replayed with zmyrk-replay in virtual time and its end screen, as the VGA card shows it,
# becomes docs/pictures/NAME.png (720 x 400); the scripts named in $moving also become an
# animation of every screen, docs/pictures/NAME.webp (the README's top picture). Pictures are
# compared byte for byte: the same libpng, zlib and libwebp write the same bytes every time.
#   tools/make-pictures.sh             build zmyrk-replay and write the pictures
#   tools/make-pictures.sh --check     write nothing; fail if a picture is not what its script makes
#   tools/make-pictures.sh --rescript  first make again every script that names the command that
#                                      made it ("# made by: zmyrk-bot-keys ..."): the bot's games
#   --replay FILE                      use this zmyrk-replay instead of building one
#   --bot-keys FILE                    use this zmyrk-bot-keys (for --rescript)
#   --build-dir DIR                    build them in DIR instead of build/pictures
# The script headers ("# made by:", "# replay-time:", "# end:") are read as tools/key-scripts.sh
# says.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
pictures=$root/docs/pictures
build_dir=$root/build/pictures
. "$root/tools/key-scripts.sh"
parse_options "$@"

if [ "$rescript" = yes ]; then
  [ -n "$bot_keys" ] || bot_keys=$(build_tool zmyrk-bot-keys)
  rescript "$bot_keys" "$pictures"/*.keys
fi

[ -n "$replay" ] || replay=$(build_tool zmyrk-replay)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zmyrk-pictures.XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
moving="play"
status=0
for script in "$pictures"/*.keys; do
  name=$(basename "$script" .keys)
  made="$name.png"
  set -- --png "$scratch/$name.png"
  case " $moving " in
    *" $name "*) made="$made $name.webp"; set -- "$@" --webp "$scratch/$name.webp" ;;
  esac
  if ! replay_script "$replay" "$script" "$scratch/$name.json" "$@"; then
    status=1
    continue
  fi
  for picture in $made; do
    if [ "$check" = yes ]; then
      if ! cmp -s "$scratch/$picture" "$pictures/$picture"; then
        echo "make-pictures: docs/pictures/$picture is not what $name.keys makes" >&2
        status=1
      fi
    elif ! cmp -s "$scratch/$picture" "$pictures/$picture"; then
      cp "$scratch/$picture" "$pictures/$picture"
      echo "make-pictures: wrote docs/pictures/$picture"
    fi
  done
done
for picture in "$pictures"/*.png "$pictures"/*.svg "$pictures"/*.webp; do
  [ -e "$picture" ] || continue
  if [ ! -e "${picture%.*}.keys" ]; then
    echo "make-pictures: docs/pictures/$(basename "$picture") has no key script" >&2
    status=1
  fi
done
[ "$status" -eq 0 ] && [ "$check" = yes ] && echo "make-pictures: every picture is up to date"
exit "$status"
