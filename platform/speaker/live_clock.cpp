/*
 * Paces delays by sleeping to absolute deadlines, so a late wake shortens the next wait instead of
 * adding to it.
 */
#include "platform/speaker/live_clock.h"

#include <sys/prctl.h>

#include <cerrno>
#include <ctime>

namespace platform::speaker {
namespace {

class MonotonicClock final : public ClockSource {
 public:
  std::uint64_t now_ns() override {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000u +
           static_cast<std::uint64_t>(ts.tv_nsec);
  }

  void sleep_until_ns(std::uint64_t deadline_ns) override {
    // Timer slack belongs to each thread; the game sleeps on one, but set it wherever we sleep.
    thread_local bool slack_set = false;
    if (!slack_set) {
      // One nanosecond, because 0 would restore the default slack.
      prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
      slack_set = true;
    }
    timespec ts{};
    ts.tv_sec = static_cast<std::time_t>(deadline_ns / 1'000'000'000u);
    ts.tv_nsec = static_cast<long>(deadline_ns % 1'000'000'000u);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
  }
};

}  // namespace

ClockSource& monotonic_clock() {
  static MonotonicClock clock;
  return clock;
}

LiveClock::LiveClock() : LiveClock(monotonic_clock()) {}

// Only the address is kept, so source must outlive this clock.
LiveClock::LiveClock(ClockSource& source) : source_(&source), t_ns_(source.now_ns()) {}

void LiveClock::delay(std::uint16_t ms) {
  const std::uint64_t now = source_->now_ns();
  // With T at 100 ms, now at 115 and a delay of 10, T becomes 110, already past, so nothing is
  // left to wait for. With now at 121, T restarts there and ends at 131.
  if (now > t_ns_ + kResyncNs) t_ns_ = now;
  t_ns_ += std::uint64_t{ms} * 1'000'000u;
  source_->sleep_until_ns(t_ns_);
}

void LiveClock::resync() {
  t_ns_ = source_->now_ns();
}

}  // namespace platform::speaker
