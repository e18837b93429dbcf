// How true the live core's short waits are, and how soon a change reaches the speaker's stream.
// The waits are measured on the live host itself, with a key source that ppolls an idle pipe as
// the terminal does. Prints a table; not a test (the figures depend on the machine and its load).
//   delay_bench [WAITS]      WAITS per length, 2000 unless told
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "bench/figures.h"
#include "platform/live/live_host.h"
#include "platform/speaker/sdl_speaker.h"
#include "platform/speaker/tone.h"

namespace {

using platform::live::LiveHost;

// Shows nothing.
class NoDisplay final : public platform::live::Display {
 public:
  void present(const platform::ScreenView&) override {}
};

// A keyboard nobody types on: waits in ppoll on a pipe that never gets a byte, the way the
// terminal waits on its input, so the overshoot is the terminal's.
class IdleKeys final : public platform::live::KeySource {
 public:
  IdleKeys() {
    if (pipe2(fds_, O_CLOEXEC) != 0) fds_[0] = fds_[1] = -1;
  }
  ~IdleKeys() override {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  IdleKeys(const IdleKeys&) = delete;
  IdleKeys& operator=(const IdleKeys&) = delete;
  void take(std::uint64_t, std::vector<platform::Key>&) override {}
  void wait(std::uint64_t deadline_ns) override {
    const std::uint64_t now = platform::live::monotonic_clock().now_ns();
    const std::uint64_t left = deadline_ns > now ? deadline_ns - now : 0;
    const timespec timeout{static_cast<std::time_t>(left / 1'000'000'000u),
                           static_cast<long>(left % 1'000'000'000u)};
    pollfd fd{fds_[0], POLLIN, 0};
    ppoll(&fd, 1, &timeout, nullptr);
  }

 private:
  int fds_[2];
};

void overshoot_table(int waits) {
  std::printf("delay(ms) overshoot, %d waits each: wake time minus deadline\n", waits);
  std::printf("  %-6s %12s %12s %12s   %s\n", "ms", "median us", "p99 us", "max us", "target");
  platform::live::ClockSource& clock = platform::live::monotonic_clock();
  NoDisplay display;
  IdleKeys keys;
  for (std::uint16_t ms = 1; ms <= 5; ++ms) {
    LiveHost live({.display = display, .keys = keys});
    const std::uint64_t start = clock.now_ns();
    std::vector<double> over;
    over.reserve(static_cast<std::size_t>(waits));
    platform::KeyQueue queue;
    for (int i = 0; i < waits; ++i) {
      // A delay sleeps when the keys are next looked at (or a new screen drawn).
      live.delay_ms(ms);
      live.poll_keys(queue);
      const std::uint64_t woke = clock.now_ns();
      const std::uint64_t deadline = start + live.clock_ms() * 1'000'000u;
      over.push_back(static_cast<double>(woke - deadline) / 1000.0);
    }
    const double median = bench::median(over), p99 = bench::percentile(over, 99);
    std::printf("  %-6u %12.1f %12.1f %12.1f   %s\n", ms, median, p99,
                *std::max_element(over.begin(), over.end()),
                median <= 100 && p99 <= 500 ? "met (median <= 100, p99 <= 500)" : "MISSED");
  }
}

// The game's pattern (a tone, its hold, silence) on SDL's dummy driver, which has no queue of
// its own: the time from each stamp to its sample being handed to the device. With `rests`, the
// silences are long enough for the device to rest, so every tone is one that wakes it.
void latency_row(int buffer, bool rests) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::string why;
  auto speaker = platform::speaker::SdlSpeaker::open(why, buffer);
  if (!speaker) {
    std::printf("  %-8d (no dummy driver: %s)\n", buffer, why.c_str());
    return;
  }
  for (int i = 0; i < 400 && !speaker->stats().warm; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  NoDisplay display;
  IdleKeys keys;
  LiveHost live({.display = display, .keys = keys, .speaker = speaker.get()});
  const std::uint64_t start_callbacks = speaker->stats().callbacks;
  const int notes = rests ? 12 : 150;
  const auto silence = static_cast<std::uint16_t>(
      rests ? platform::speaker::SdlSpeaker::kDefaultRestAfterNs / 1'000'000 + 200 : 3);
  // As in a tick: the tone's end goes out ahead, the sleep comes at the next look at the keys.
  platform::KeyQueue queue;
  for (int i = 0; i < notes; ++i) {
    live.sound(static_cast<std::uint16_t>(300 + 5 * i));
    live.delay_ms(5);
    live.nosound();
    live.delay_ms(static_cast<std::uint16_t>(silence + i % 7));
    live.poll_keys(queue);
  }
  live.delay_ms(100);
  live.poll_keys(queue);
  const auto s = speaker->stats();
  // How fast the driver really takes samples, against the monotonic clock.
  const double seconds = static_cast<double>(live.clock_ms()) * 1e-3;
  const double pace = static_cast<double>(s.callbacks - start_callbacks) *
                      speaker->buffer_samples() / (seconds * platform::speaker::kSampleRate);
  const double mean =
      s.timed == 0 ? 0 : static_cast<double>(s.latency_sum_ns) / static_cast<double>(s.timed) / 1e6;
  const char* verdict = s.latency_max_ns <= 30'000'000 ? "met (<= 30 ms)" : "over 30 ms";
  const bool ours = buffer == platform::speaker::SdlSpeaker::kDefaultBufferSamples;
  // At rest the device takes no samples: a pace means something only without rests.
  char pace_text[16];
  std::snprintf(pace_text, sizeof pace_text, rests ? "-" : "%.1f%%", 100 * pace);
  std::printf(
      "  %-8d %10s %10.2f %10.2f %8llu %8llu %8llu %8llu   %s%s\n", speaker->buffer_samples(),
      pace_text, mean, static_cast<double>(s.latency_max_ns) / 1e6,
      static_cast<unsigned long long>(s.changes), static_cast<unsigned long long>(s.late_pushes),
      static_cast<unsigned long long>(s.reanchors), static_cast<unsigned long long>(s.rests),
      verdict, ours ? ", the speaker's" : "");
}

}  // namespace

int main(int argc, char** argv) {
  const int waits = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;
  overshoot_table(waits);
  std::printf("\nspeaker change-to-stream latency, SDL dummy driver (device queue not included)\n");
  std::printf("  %-8s %10s %10s %10s %8s %8s %8s %8s\n", "buffer", "pace", "mean ms", "max ms",
              "changes", "late", "stalls", "rests");
  // The dummy driver sleeps whole milliseconds per buffer, and then some: its pace is not a
  // sound card's. Late pushes where it runs fast are the driver's doing.
  // With rests: a tone after every silence long enough for the device to rest, each waking it.
  for (const bool rests : {false, true})
    for (const int buffer : {512, 768, 960, 1024}) latency_row(buffer, rests);
  return 0;
}
