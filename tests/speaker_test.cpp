// The live clock and the SDL speaker. SDL runs on its `dummy` and `disk` drivers, or on a
// driver that does not exist, so the tests need no sound card; nothing here asserts how long
// anything took.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/speaker/live_clock.h"
#include "platform/speaker/sdl_speaker.h"
#include "platform/speaker/tone.h"

namespace {

using platform::speaker::LiveClock;
using platform::speaker::SdlSpeaker;

constexpr std::uint64_t kMs = 1'000'000;

// A clock that moves only when told; each sleep wakes `overshoot` after its deadline.
class FakeClock final : public platform::speaker::ClockSource {
 public:
  std::uint64_t now_ns() override { return now; }
  void sleep_until_ns(std::uint64_t deadline_ns) override {
    sleeps.push_back(deadline_ns);
    now = std::max(now, deadline_ns + overshoot);
  }
  std::uint64_t now = 5'000 * kMs;
  std::uint64_t overshoot = 0;
  std::vector<std::uint64_t> sleeps;
};

TEST(LiveClock, DelaysMoveTheLogicalTimeByExactlyTheirLength) {
  FakeClock clock;
  clock.overshoot = 60'000;  // every wake 60 us late, as on a real kernel
  LiveClock live(clock);
  const std::uint64_t t0 = live.logical_ns();
  EXPECT_EQ(t0, clock.now);
  for (int i = 0; i < 1000; ++i) live.delay(static_cast<std::uint16_t>(1 + i % 5));
  // 200 rounds of 1+2+3+4+5 ms; the overshoot never adds up, each deadline is absolute.
  EXPECT_EQ(live.logical_ns(), t0 + 3000 * kMs);
  EXPECT_EQ(clock.sleeps.back(), live.logical_ns());
  EXPECT_EQ(clock.now, live.logical_ns() + 60'000);
}

TEST(LiveClock, WorkIsCaughtUpButALongStandstillStartsAgainFromNow) {
  const struct {
    const char* what;
    std::uint64_t work_ns;  // time spent between the two delays
    std::uint16_t ms;
    std::uint64_t want_after;  // logical time after the second delay, from the first deadline
  } kCases[] = {
      {"no work", 0, 5, 5 * kMs},
      {"work shorter than the wait: the wait is shortened", 3 * kMs, 5, 5 * kMs},
      {"work longer than the wait, within 20 ms: no sleep, still on the old grid", 15 * kMs, 5,
       5 * kMs},
      {"20 ms behind exactly: still caught up", 20 * kMs, 1, 1 * kMs},
      {"more than 20 ms behind: from now on", 20 * kMs + 1, 5, 20 * kMs + 1 + 5 * kMs},
      {"a key wait of seconds", 3000 * kMs, 2, 3000 * kMs + 2 * kMs},
      {"delay(0) sleeps to the deadline it has", 0, 0, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    FakeClock clock;
    LiveClock live(clock);
    live.delay(10);
    const std::uint64_t deadline = live.logical_ns();
    clock.now += c.work_ns;
    live.delay(c.ms);
    EXPECT_EQ(live.logical_ns(), deadline + c.want_after);
    EXPECT_EQ(clock.sleeps.back(), live.logical_ns());
  }
}

TEST(LiveClock, ResyncMovesTheLogicalTimeToNow) {
  FakeClock clock;
  LiveClock live(clock);
  live.delay(5);
  clock.now += 7 * kMs;
  live.resync();
  EXPECT_EQ(live.logical_ns(), clock.now);
  live.delay(3);
  EXPECT_EQ(live.logical_ns(), clock.now);
}

TEST(LiveClock, RealClockIsTheSteadyClockAndWakesNoEarlierThanTheDeadline) {
  auto steady = [] {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
  };
  const std::uint64_t before = steady();
  LiveClock live;
  const std::uint64_t after = steady();
  EXPECT_GE(live.logical_ns(), before);
  EXPECT_LE(live.logical_ns(), after);
  for (const std::uint16_t ms : {1, 2, 5}) {
    const std::uint64_t t = live.logical_ns();
    live.delay(ms);
    EXPECT_EQ(live.logical_ns(), t + ms * kMs);
    EXPECT_GE(steady(), live.logical_ns()) << "woke before the deadline";
  }
  const std::uint64_t b = steady();
  live.resync();
  EXPECT_GE(live.logical_ns(), b);
  EXPECT_LE(live.logical_ns(), steady());
}

std::uint64_t now_ns() {
  return platform::speaker::monotonic_clock().now_ns();
}

// Polls (never asserting how long it takes) until the speaker has applied `n` changes.
bool wait_for_changes(const SdlSpeaker& s, std::uint64_t n) {
  for (int i = 0; i < 1000 && s.stats().changes < n; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return s.stats().changes >= n;
}

// Everything written to fd 2 while it lives, to be read back.
class StderrCapture {
 public:
  StderrCapture() {
    path_ = testing::TempDir() + "zmyrk_speaker_stderr.txt";
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDERR_FILENO);
    close(fd);
  }
  std::string finish() {
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    std::ifstream in(path_);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  std::string path_;
  int saved_ = -1;
};

TEST(SdlSpeaker, WithNoSuchDriverOpenFailsQuietlyWithAReason) {
  setenv("SDL_AUDIODRIVER", "nonexistent", 1);
  StderrCapture capture;
  std::string why;
  auto speaker = SdlSpeaker::open(why);
  const std::string printed = capture.finish();
  EXPECT_EQ(speaker, nullptr);
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(why.find('\n'), std::string::npos) << why;
  EXPECT_EQ(printed, "");
  // And again: a failed open leaves SDL as it found it.
  EXPECT_EQ(SdlSpeaker::open(why), nullptr);
}

TEST(SdlSpeaker, DummyDriverTakesChangesAndClosesCleanly) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  for (int round = 0; round < 2; ++round) {  // open, play, close, and the same again
    std::string why;
    auto speaker = SdlSpeaker::open(why, 960);
    ASSERT_NE(speaker, nullptr) << why;
    EXPECT_EQ(speaker->buffer_samples(), 960);  // whole milliseconds are kept
    LiveClock clock;
    speaker->change(clock.logical_ns(), 1000);
    for (int i = 0; i < 10; ++i) {
      clock.delay(5);
      speaker->change(clock.logical_ns(), static_cast<std::uint16_t>(400 + 37 * i));
    }
    clock.delay(5);
    speaker->change(clock.logical_ns(), 0);
    EXPECT_TRUE(wait_for_changes(*speaker, 12));
    const auto stats = speaker->stats();
    EXPECT_GT(stats.callbacks, 0u);
    EXPECT_EQ(stats.changes, 12u);
    speaker.reset();  // while the audio thread runs: must close without a crash
  }
}

TEST(SdlSpeaker, DiskDriverRecordsTheToneAndEndsSilent) {
  const std::string path = testing::TempDir() + "zmyrk_speaker_disk.raw";
  std::remove(path.c_str());
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);    // SDL 2.26's name
  setenv("SDL_DISK_AUDIO_FILE", path.c_str(), 1);  // later versions' name
  platform::speaker::SchedulerStats stats;
  {
    std::string why;
    auto speaker = SdlSpeaker::open(why, 960);
    ASSERT_NE(speaker, nullptr) << why;
    for (int i = 0; i < 1000 && !speaker->stats().warm; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // A 100 ms tone, both ends stamped ahead of time.
    const std::uint64_t t = now_ns() + 5 * kMs;
    speaker->change(t, 1000);
    speaker->change(t + 100 * kMs, 0);
    ASSERT_TRUE(wait_for_changes(*speaker, 2));
    const std::uint64_t callbacks = speaker->stats().callbacks;
    for (int i = 0; i < 1000 && speaker->stats().callbacks < callbacks + 3; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stats = speaker->stats();
  }
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
  std::vector<std::int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  std::size_t first = 0;
  while (first < samples.size() && samples[first] == 0) ++first;
  ASSERT_LT(first, samples.size()) << "no tone in the file";
  std::size_t last = samples.size();
  while (samples[last - 1] == 0) --last;
  EXPECT_GE(samples.size() - last, 960u) << "the file must end in silence";
  // A 1000 Hz square at full level from end to end: 24 samples high, 24 low.
  for (std::size_t i = first; i < last; ++i) {
    const std::int16_t want =
        (i - first) % 48 < 24 ? platform::speaker::kAmplitude : -platform::speaker::kAmplitude;
    ASSERT_EQ(samples[i], want) << "sample " << i - first << " of the tone";
  }
  // The hold is exact unless the device stalled meanwhile (a loaded machine), which the speaker
  // reports.
  if (stats.reanchors == 0 && stats.late_pushes == 0 && stats.stale == 0)
    EXPECT_EQ(last - first, 4800u);
  else
    std::printf("disk device stalled (%llu reanchors, %llu late): hold %zu samples\n",
                static_cast<unsigned long long>(stats.reanchors),
                static_cast<unsigned long long>(stats.late_pushes), last - first);
  std::remove(path.c_str());
}

}  // namespace
