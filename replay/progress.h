// The one line a long export shows on a terminal while it runs: how far the game's clock has
// come towards the script's last key, and the time left at the pace so far. It appears only
// once the run has lasted a second (a short export shows nothing), changes at most ten times a
// second, and is erased when the run is over, so that nothing of it stays in the terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace replay {

class Progress {
 public:
  using Clock = std::chrono::steady_clock;

  // The line says how far clock_ms is towards end_ms, with the time left at the pace since it
  // began (elapsed): "zmyrk-replay: 42% of the game, 1:23 left"; "..., 100% of the game,
  // finishing" once the clock has reached the end.
  static std::string line(std::uint64_t clock_ms, std::uint64_t end_ms, Clock::duration elapsed);

  // Shown on fd (standard error) when it is a terminal; on anything else nothing at all, and
  // nothing either when end_ms is 0 (there is no end to count towards).
  Progress(int fd, std::uint64_t end_ms, Clock::time_point started = Clock::now());
  // Erases the line, if one is shown.
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  // The game's clock has reached clock_ms: the line is written again when a tenth of a second
  // has passed since the last time (and a second since the start). Called at every screen.
  void at(std::uint64_t clock_ms, Clock::time_point now = Clock::now());
  // The run has ended and the files are being completed.
  void finishing(Clock::time_point now = Clock::now());
  // Takes the line away (before a message, or at the end); it comes back at the next call.
  void erase();

 private:
  void show(const std::string& text);

  int fd_ = -1;  // -1: nothing is shown
  std::uint64_t end_ms_;
  Clock::time_point started_, last_{};
  std::size_t shown_ = 0;  // the width of the line on the terminal now, 0 for none
  std::size_t columns_ = 80;
};

}  // namespace replay
