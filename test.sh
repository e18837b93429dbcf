#!/bin/sh
# Sets up what is missing, checks the formatting, the JavaScript and the shell scripts, builds
# zmyrk and runs every test: the suite with warnings as errors, the suite again under
# AddressSanitizer and UndefinedBehaviorSanitizer, the speaker's tests under ThreadSanitizer, and
# a short run of each fuzz target.
#   ./test.sh            everything
#   ./test.sh --quick    the checks, the plain build and the suite only
# ZMYRK_FUZZ_SECONDS sets the length of each fuzz run (default 60).
set -eu
cd "$(dirname "$0")"
quick=no
[ "${1:-}" = --quick ] && quick=yes

tools/install-deps.sh test
jobs=$(nproc 2>/dev/null || echo 2)

step() { printf '\n== %s\n' "$*"; }

build() {  # build DIR [cmake options...]
  dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DZMYRK_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

step "formatting"
git ls-files '*.cpp' '*.h' 2>/dev/null | xargs -r clang-format --dry-run --Werror

step "JavaScript"
tools/check-js.sh

step "shell scripts"
# Every POSIX sh script of the tree, by name or by its first line; .shellcheckrc says how.
git ls-files 2>/dev/null | while read -r f; do
  case $f in
    *.sh) echo "$f" ;;
    *node_modules/*) ;;
    *) [ -f "$f" ] && head -c 12 "$f" | grep -q '^#!/bin/sh' && echo "$f" ;;
  esac
done | xargs -r shellcheck

step "build and test"
build build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir build/test --output-on-failure -j "$jobs"
[ "$quick" = yes ] && exit 0

step "tests under ASan and UBSan"
build build/asan -DCMAKE_BUILD_TYPE=Debug -DZMYRK_SANITIZE=ON -DZMYRK_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/asan --output-on-failure -j "$jobs"

step "speaker tests under ThreadSanitizer"
build build/tsan -DCMAKE_BUILD_TYPE=Debug -DZMYRK_TSAN=ON -DZMYRK_BENCH=OFF
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build/tsan --output-on-failure -j "$jobs" \
  -R '^(Tone|Scheduler|SpscRing|LiveHost|SdlSpeaker|Wav)'

if [ -d tests/fuzz ]; then
  step "fuzz targets, ${ZMYRK_FUZZ_SECONDS:-60} s each"
  CC=clang CXX=clang++ build build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZMYRK_FUZZ=ON \
    -DBUILD_TESTING=OFF -DZMYRK_BENCH=OFF
  tools/fuzz.sh build/fuzz "${ZMYRK_FUZZ_SECONDS:-60}"
fi
step "all tests passed"
