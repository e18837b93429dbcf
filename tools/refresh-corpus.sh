#!/bin/sh
# The whole-game regression corpus: the full zmyrk-replay JSON (end, clock, attribute, cursor,
# every cell's character and attribute, every tone) of whole games, kept in the tree and compared
# by the test suite (corpus_test), so that drift in tone timing or in the use of random numbers
# anywhere in a game shows. The games are the key scripts of the README's pictures
# (docs/pictures/NAME.keys, kept as tests/corpus/pictures/NAME.json) and a few long games of the
# test bot (tests/corpus/games/NAME.keys, kept as tests/corpus/games/NAME.json).
#   tools/refresh-corpus.sh            build zmyrk-replay and write every JSON that changed
#   tools/refresh-corpus.sh --check    write nothing; fail, showing the first differences, when
#                                      a replay is not what is kept
#   tools/refresh-corpus.sh --rescript first record the games in tests/corpus/games again with
#                                      the commands their "# made by:" lines name
#   --replay FILE                      use this zmyrk-replay instead of building one
#   --bot-keys FILE                    use this zmyrk-bot-keys (for --rescript)
#   --build-dir DIR                    build them in DIR instead of build/corpus
# Refresh only on purpose: after a change meant to alter games, with the diff read first.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
corpus=$root/tests/corpus
build_dir=$root/build/corpus
. "$root/tools/key-scripts.sh"
parse_options "$@"

if [ "$rescript" = yes ]; then
  if [ "$check" = yes ]; then
    echo "refresh-corpus: --rescript writes, --check does not: not both" >&2
    exit 2
  fi
  [ -n "$bot_keys" ] || bot_keys=$(build_tool zmyrk-bot-keys)
  rescript "$bot_keys" "$corpus"/games/*.keys
fi

[ -n "$replay" ] || replay=$(build_tool zmyrk-replay)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zmyrk-corpus.XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
status=0
checked=0

# compare SCRIPT KEPT: replays the script and compares with (or writes) the kept JSON.
compare() {
  script=$1 kept=$2
  rel=${kept#"$root"/}
  new=$scratch/new.json
  replay_script "$replay" "$script" "$new" || { status=1; return 0; }
  checked=$((checked + 1))
  if cmp -s "$new" "$kept"; then
    return 0
  elif [ "$check" = yes ]; then
    if [ -e "$kept" ]; then
      echo "refresh-corpus: $rel is not what ${script#"$root"/} plays now:" >&2
      diff -u "$kept" "$new" | sed -n '3,42p' >&2
    else
      echo "refresh-corpus: $rel is missing (tools/refresh-corpus.sh makes it)" >&2
    fi
    status=1
  else
    mkdir -p "$(dirname "$kept")"
    cp "$new" "$kept"
    echo "refresh-corpus: wrote $rel"
  fi
}

for script in "$root"/docs/pictures/*.keys; do
  compare "$script" "$corpus/pictures/$(basename "$script" .keys).json"
done
for script in "$corpus"/games/*.keys; do
  compare "$script" "${script%.keys}.json"
done

# A kept replay whose script is gone is no longer checked by anything: take it away.
for kept in "$corpus"/pictures/*.json "$corpus"/games/*.json; do
  [ -e "$kept" ] || continue
  name=$(basename "$kept" .json)
  case $kept in
    "$corpus"/pictures/*) script=$root/docs/pictures/$name.keys ;;
    *) script=${kept%.json}.keys ;;
  esac
  [ -e "$script" ] && continue
  if [ "$check" = yes ]; then
    echo "refresh-corpus: ${kept#"$root"/} has no key script (${script#"$root"/})" >&2
    status=1
  else
    rm "$kept"
    echo "refresh-corpus: removed ${kept#"$root"/}: its script is gone"
  fi
done
[ "$status" -eq 0 ] && [ "$check" = yes ] && echo "refresh-corpus: all $checked games play as kept"
exit "$status"
