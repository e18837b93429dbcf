#!/bin/sh
# Checks the tree's JavaScript as clang-format and shellcheck check the rest: prettier's layout
# (.prettierrc.json) and eslint's rules (test_support/web/eslint.config.js), with the versions
# test_support/web/package-lock.json pins (tools/install-deps.sh test installs them).
#   tools/check-js.sh [--fix]   --fix: lays the files out and fixes what eslint can, in place
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$root/test_support/web/node_modules/.bin
if [ ! -x "$bin/prettier" ] || [ ! -x "$bin/eslint" ]; then
  echo "check-js: prettier and eslint are not installed (tools/install-deps.sh test installs them)" >&2
  exit 1
fi
cd "$root"
# The page, its parts, their tests, benchmarks and tools.
files=$(git ls-files 'apps/web/*.js' 'platform/web/*.js' 'tests/web/*.js' 'test_support/web/*.js' \
                     'bench/web/*.js' 'tools/*.js')
config=test_support/web/eslint.config.js
if [ "${1:-}" = --fix ]; then
  # shellcheck disable=SC2086 # the tree's file names hold no blanks
  "$bin/prettier" --log-level warn --write $files
  # shellcheck disable=SC2086
  "$bin/eslint" --config "$config" --fix $files
else
  # shellcheck disable=SC2086
  "$bin/prettier" --log-level warn --check $files
  # shellcheck disable=SC2086
  "$bin/eslint" --config "$config" $files
fi
