// Whole games from fuzzed key scripts: the bytes become a script (tests/fuzz/game_input.h), the
// game runs on the scripted host from the intro (or from a later level's start) to the end of
// the script, and the invariant checker looks at every tick of play. A broken invariant aborts
// with its message.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/game_input.h"

namespace {

// One input plays at most this long; the script's own time limit ends it sooner.
constexpr long long kMaxTicks = 20000;
constexpr std::size_t kMaxBytes = 4096;

[[noreturn]] void fail(const char* what, const std::string& why) {
  std::fprintf(stderr, "%s: %s\n", what, why.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > kMaxBytes) size = kMaxBytes;
  const auto run = game_input::play_checked(game_input::decode_input(data, size), kMaxTicks);
  if (run.violation) fail("invariant broken", *run.violation);
  // Whatever ended the run, the console is left in a state a host can show.
  const auto& con = *run.result.console;
  if (con.cursor_column() < 1 || con.cursor_column() > 80 || con.cursor_row() < 1 ||
      con.cursor_row() > 25)
    fail("cursor off the screen",
         std::to_string(con.cursor_column()) + ", " + std::to_string(con.cursor_row()));
  return 0;
}
