// The progress line's words: the share of the game's clock, the time left at the pace so far.
// (How it is shown on a terminal, and never elsewhere: tests/e2e/replay_progress_test.sh.)
#include <gtest/gtest.h>

#include <chrono>

#include "replay/progress.h"

namespace {

using namespace std::chrono_literals;

TEST(ReplayProgress, SaysTheShareOfTheGameAndTheTimeLeftAtThePaceSoFar) {
  const struct {
    std::uint64_t clock_ms, end_ms;
    std::chrono::milliseconds elapsed;
    const char* says;
  } kCases[] = {
      {0, 60'000, 1s, "0% of the game"},  // no pace yet
      {15'000, 60'000, 10s, "25% of the game, 0:30 left"},
      {59'999, 60'000, 2s, "99% of the game, 0:00 left"},
      {1'000, 4'000'000, 1s, "0% of the game, 1:06:39 left"},
      {600'000, 3'600'000, 90s, "16% of the game, 7:30 left"},
      {60'000, 60'000, 5s, "100% of the game, finishing"},
      {70'000, 60'000, 5s, "100% of the game, finishing"},  // the run went on past the last key
  };
  for (const auto& c : kCases)
    EXPECT_EQ(replay::Progress::line(c.clock_ms, c.end_ms, c.elapsed),
              std::string("zmyrk-replay: ") + c.says)
        << c.clock_ms << " of " << c.end_ms;
}

}  // namespace
