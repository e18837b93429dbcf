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
