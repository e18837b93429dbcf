// The SDL speaker. SDL runs on its `dummy` and `disk` drivers, or on a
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

#include "platform/live/parts.h"
#include "platform/speaker/sdl_speaker.h"
#include "platform/speaker/tone.h"

namespace {

using platform::speaker::SdlSpeaker;

constexpr std::uint64_t kMs = 1'000'000;

std::uint64_t now_ns() {
  return platform::live::monotonic_clock().now_ns();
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
  // Started in the background, as the game does: changes go nowhere, and the reason is there
  // once the game asks for it.
  auto started = SdlSpeaker::start();
  started->change(now_ns(), 1000);
  const std::string why_started = started->wait_open();
  started->change(now_ns(), 0);
  started.reset();
  const std::string printed = capture.finish();
  EXPECT_EQ(speaker, nullptr);
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(why.find('\n'), std::string::npos) << why;
  EXPECT_EQ(why_started, why);
  // Short enough for the one line zmyrk prints after the game, in 80 columns.
  EXPECT_LE(why.size(), 48u) << why;
  EXPECT_EQ(printed, "");
  // And again: a failed open leaves SDL as it found it.
  EXPECT_EQ(SdlSpeaker::open(why), nullptr);
}

TEST(SdlSpeaker, ChangesMadeWhileTheDeviceOpensWaitForIt) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  for (int round = 0; round < 2; ++round) {
    // A tone handed over the moment the speaker starts, long before SDL has a device: it is
    // played once the device is up (what of it is still to come by then).
    auto speaker = SdlSpeaker::start({.buffer_samples = 960});
    const std::uint64_t t = now_ns() + 100 * kMs;
    speaker->change(t, 1000);
    speaker->change(t + 50 * kMs, 0);
    ASSERT_EQ(speaker->wait_open(), "");
    EXPECT_EQ(speaker->buffer_samples(), 960);
    EXPECT_TRUE(wait_for_changes(*speaker, 2));
  }
  // Gone while SDL still opens the device: it waits for the open, then closes.
  for (int round = 0; round < 3; ++round) SdlSpeaker::start().reset();
}

TEST(SdlSpeaker, DummyDriverTakesChangesAndClosesCleanly) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  for (int round = 0; round < 2; ++round) {  // open, play, close, and the same again
    std::string why;
    auto speaker = SdlSpeaker::open(why, 960);
    ASSERT_NE(speaker, nullptr) << why;
    EXPECT_EQ(speaker->buffer_samples(), 960);  // whole milliseconds are kept
    // Changes 5 ms apart, as the game's delays stamp them.
    platform::live::ClockSource& clock = platform::live::monotonic_clock();
    std::uint64_t t = clock.now_ns();
    speaker->change(t, 1000);
    for (int i = 0; i < 10; ++i) {
      clock.sleep_until_ns(t += 5 * kMs);
      speaker->change(t, static_cast<std::uint16_t>(400 + 37 * i));
    }
    clock.sleep_until_ns(t += 5 * kMs);
    speaker->change(t, 0);
    EXPECT_TRUE(wait_for_changes(*speaker, 12));
    const auto stats = speaker->stats();
    EXPECT_GT(stats.callbacks, 0u);
    EXPECT_EQ(stats.changes, 12u);
    speaker.reset();  // while the audio thread runs: must close without a crash
  }
}

// Polls until the speaker's device rests (or does not, after a good while).
bool wait_for_rest(const SdlSpeaker& s) {
  for (int i = 0; i < 1000 && !s.resting(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return s.resting();
}

TEST(SdlSpeaker, RestsInSilenceAndEveryWakeKeepsItsChanges) {
  // Bursts of changes with silences between that rest the device (after 5 ms of quiet here):
  // each burst wakes it, and no change is lost on the way. Under ThreadSanitizer this is the
  // hand-over between the game thread, the speaker's thread and SDL's.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::string why;
  auto speaker = SdlSpeaker::open(why, {.buffer_samples = 960, .rest_after_ns = 5 * kMs});
  ASSERT_NE(speaker, nullptr) << why;
  ASSERT_TRUE(wait_for_rest(*speaker));
  // At rest nothing calls for samples, however long it lasts.
  const std::uint64_t callbacks = speaker->stats().callbacks;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(speaker->stats().callbacks, callbacks);
  EXPECT_TRUE(speaker->resting());

  platform::live::ClockSource& clock = platform::live::monotonic_clock();
  std::uint64_t handed = 0;
  std::uint64_t rests_seen = 0;
  for (int burst = 0; burst < 20; ++burst) {
    std::uint64_t t = clock.now_ns();
    for (int i = 0; i < 5; ++i) {
      speaker->change(t, static_cast<std::uint16_t>(500 + 10 * i));
      speaker->change(t + 3 * kMs, 0);
      clock.sleep_until_ns(t += 3 * kMs);
      handed += 2;
    }
    if (wait_for_rest(*speaker)) ++rests_seen;
  }
  EXPECT_TRUE(wait_for_changes(*speaker, handed));
  const auto stats = speaker->stats();
  EXPECT_EQ(stats.changes, handed);
  EXPECT_EQ(stats.reanchors, 0u) << "a rest is no stall";
  EXPECT_GE(stats.rests, 1 + rests_seen);
  EXPECT_GT(rests_seen, 0u);
}

TEST(SdlSpeaker, DiskDriverRecordsEachToneWholeAcrossARest) {
  const std::string path = testing::TempDir() + "zmyrk_speaker_disk.raw";
  std::remove(path.c_str());
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);    // SDL 2.26's name
  setenv("SDL_DISK_AUDIO_FILE", path.c_str(), 1);  // later versions' name
  platform::speaker::SchedulerStats stats;
  {
    std::string why;
    auto speaker = SdlSpeaker::open(why, {.buffer_samples = 960, .rest_after_ns = 20 * kMs});
    ASSERT_NE(speaker, nullptr) << why;
    for (int i = 0; i < 1000 && !speaker->stats().warm; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // A 100 ms tone, both ends stamped ahead of time; then, once the device rests, another
    // stamped as the game stamps one after a key wait: now, the first change waking the device.
    const std::uint64_t t = now_ns() + 5 * kMs;
    speaker->change(t, 1000);
    speaker->change(t + 100 * kMs, 0);
    ASSERT_TRUE(wait_for_changes(*speaker, 2));
    ASSERT_TRUE(wait_for_rest(*speaker));
    const std::uint64_t t2 = now_ns();
    speaker->change(t2, 1000);
    speaker->change(t2 + 100 * kMs, 0);
    ASSERT_TRUE(wait_for_changes(*speaker, 4));
    // The file ends in silence once the device rests again.
    ASSERT_TRUE(wait_for_rest(*speaker));
    stats = speaker->stats();
  }
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
  std::vector<std::int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  std::remove(path.c_str());
  EXPECT_GE(stats.rests, 2u);  // before each tone's wake (and maybe once before the first)
  // The runs of sound: each a 1000 Hz square at full level from end to end, 24 samples high,
  // 24 low.
  std::vector<std::pair<std::size_t, std::size_t>> tones;  // [first, last)
  for (std::size_t i = 0; i < samples.size();) {
    if (samples[i] == 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < samples.size() && samples[j] != 0) ++j;
    tones.push_back({i, j});
    i = j;
  }
  ASSERT_EQ(tones.size(), 2u);
  EXPECT_GE(samples.size() - tones.back().second, 960u) << "the file must end in silence";
  for (const auto& [first, last] : tones) {
    for (std::size_t i = first; i < last; ++i) {
      const std::int16_t want =
          (i - first) % 48 < 24 ? platform::speaker::kAmplitude : -platform::speaker::kAmplitude;
      ASSERT_EQ(samples[i], want) << "sample " << i - first << " of the tone at " << first;
    }
  }
  // The holds are exact unless the device stalled meanwhile (a loaded machine), which the
  // speaker reports. A change that came late, as the waking one may, pushes the tone on whole.
  if (stats.reanchors == 0 && stats.stale == 0) {
    for (const auto& [first, last] : tones) EXPECT_EQ(last - first, 4800u) << first;
  } else {
    std::printf("disk device stalled (%llu reanchors, %llu stale)\n",
                static_cast<unsigned long long>(stats.reanchors),
                static_cast<unsigned long long>(stats.stale));
  }
}

}  // namespace
