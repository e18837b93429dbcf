#include <sys/prctl.h>

#include <cerrno>
#include <ctime>

#include "platform/live/parts.h"

namespace platform::live {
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
    timespec ts{};
    ts.tv_sec = static_cast<std::time_t>(deadline_ns / 1'000'000'000u);
    ts.tv_nsec = static_cast<long>(deadline_ns % 1'000'000'000u);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
  }
};

}  // namespace

ClockSource& monotonic_clock() {
  // Timer slack belongs to each thread, and every thread that asks for the clock is about to
  // sleep by it (here or in a key source's ppoll).
  thread_local const bool slack_set = prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;
  (void)slack_set;
  static MonotonicClock clock;
  return clock;
}

}  // namespace platform::live
