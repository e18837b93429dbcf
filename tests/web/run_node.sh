#!/bin/sh
# Runs a node script of the browser tests, or skips (77) where node is not installed, or where
# the page was not built (its set-up skipped for want of emscripten).
#   run_node.sh PAGE_DIR SCRIPT [ARG...]    (PAGE_DIR is passed on as the script's first argument)
set -eu
page=$1
script=$2
shift 2
command -v node >/dev/null 2>&1 || { echo "skipped: node is not installed"; exit 77; }
[ -f "$page/index.html" ] || { echo "skipped: the web page was not built (see web_page_build)"; exit 77; }
exec node "$script" "$page" "$@"
