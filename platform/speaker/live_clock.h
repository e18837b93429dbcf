// The game thread's clock for delay: a logical time T that each delay moves on by exactly its
// length and then sleeps to as an absolute deadline. Work between delays (drawing, the rules)
// is caught up by the next sleep, so a tick is as long as the game asked; the speaker's changes
// are stamped with T, so a tone's hold is exact to the sample whatever the sleeps' overshoot.
#pragma once

#include <cstdint>

namespace platform::speaker {

// Where the live clock reads the time and sleeps: the monotonic clock, or a test's fake.
class ClockSource {
 public:
  virtual ~ClockSource() = default;
  virtual std::uint64_t now_ns() = 0;
  virtual void sleep_until_ns(std::uint64_t deadline_ns) = 0;
};

// CLOCK_MONOTONIC (the same clock as std::chrono::steady_clock): clock_nanosleep to an absolute
// deadline, resumed after signals, with the calling thread's timer slack set to its minimum the
// first time (the default 50 us slack is most of a short wait's overshoot).
ClockSource& monotonic_clock();

class LiveClock {
 public:
  // Behind by more than this, the game stood still (a key wait, a held terminal): T starts again
  // from now instead of rushing through the time it missed.
  static constexpr std::uint64_t kResyncNs = 20'000'000;

  LiveClock();  // on the monotonic clock, T = now
  explicit LiveClock(ClockSource& source);

  void delay(std::uint16_t ms);
  void resync();                                      // T = now
  std::uint64_t logical_ns() const { return t_ns_; }  // T, for stamps

 private:
  ClockSource* source_;
  std::uint64_t t_ns_;
};

}  // namespace platform::speaker
