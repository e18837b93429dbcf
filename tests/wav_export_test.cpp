// zmyrk-replay's WAV export: streamed a slice at a time, and the file is the same whatever the
// slice; runs too long for a WAV's 32-bit sizes are refused before anything is written.
#include "replay/wav_export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "platform/speaker/tone.h"
#include "platform/speaker/wav.h"
#include "test_support/replay_fixture.h"

namespace {

using platform::script::ToneCall;
using replay::WavOutcome;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The whole recording rendered in memory and written in one go: what the export must equal.
std::string reference_wav(const std::vector<ToneCall>& tones, std::uint64_t end_ms) {
  namespace spk = platform::speaker;
  std::vector<spk::ToneChange> changes;
  for (const auto& t : tones)
    if (!t.is_sound || spk::audible(t.hz))
      changes.push_back({t.at_ms * spk::kSamplesPerMs, t.is_sound ? t.hz : std::uint16_t{0}});
  const std::string path = testing::TempDir() + "zmyrk_wav_reference.wav";
  EXPECT_TRUE(spk::write_wav(path, spk::render_calls(changes, end_ms * spk::kSamplesPerMs)));
  auto bytes = read_file(path);
  std::remove(path.c_str());
  return bytes;
}

TEST(WavExport, StreamedFileIsTheWholeRenderingWhateverTheSlice) {
  // A real run (start jingle, a click every tick, the crash noise) and a made-up one with a
  // change of pitch mid-tone, an inaudible sound during a tone, and calls at and after the end.
  const test_support::Replay game("0 a 5 5 right\n3000 up\n3400 left\n3600 down\n");
  ASSERT_GT(game.host().tones().size(), 100u);
  const struct {
    const char* name;
    std::vector<ToneCall> tones;
    std::uint64_t end_ms;
  } kRuns[] = {
      {"a game", game.host().tones(), game.clock()},
      {"made up",
       {{0, 440, true},
        {3, 880, true},
        {5, 18, true},
        {7, 0, false},
        {9, 1000, true},
        {12, 0, false},
        {12, 2000, true}},
       12},
      {"nothing", {}, 0},
  };
  const std::string path = testing::TempDir() + "zmyrk_wav_export.wav";
  for (const auto& run : kRuns) {
    const std::string want = reference_wav(run.tones, run.end_ms);
    ASSERT_EQ(want.size(), *replay::wav_file_bytes(run.end_ms)) << run.name;
    for (const std::size_t slice : {1, 7, 48, 1000, 1 << 16}) {
      ASSERT_EQ(replay::write_tones_wav(path, run.tones, run.end_ms, slice), WavOutcome::kWritten);
      EXPECT_TRUE(read_file(path) == want) << run.name << ", slices of " << slice;
    }
  }
  std::remove(path.c_str());
}

TEST(WavExport, SizeIsKnownBeforehandAndStopsAtTheWavLimit) {
  EXPECT_EQ(replay::wav_file_bytes(0), 44u);
  EXPECT_EQ(replay::wav_file_bytes(1000), 44u + 96000u);
  // The longest run that fits: its RIFF size (the file less 8 bytes) still fits 32 bits.
  const auto longest = replay::wav_file_bytes(replay::kMaxWavMs);
  ASSERT_TRUE(longest);
  EXPECT_LE(*longest - 8, std::numeric_limits<std::uint32_t>::max());
  EXPECT_EQ(replay::kMaxWavMs, 44'739'242u);  // 12 h 25 min 39.242 s
  for (const std::uint64_t too_long :
       {replay::kMaxWavMs + 1, std::uint64_t{100'000'000}, std::uint64_t{1} << 53,
        std::numeric_limits<std::uint64_t>::max()})
    EXPECT_FALSE(replay::wav_file_bytes(too_long)) << too_long;
}

TEST(WavExport, RefusesAndFailsWithoutLeavingAFile) {
  const std::string path = testing::TempDir() + "zmyrk_wav_refused.wav";
  std::remove(path.c_str());
  const std::vector<ToneCall> tones{{0, 440, true}};
  EXPECT_EQ(replay::write_tones_wav(path, tones, replay::kMaxWavMs + 1), WavOutcome::kTooLong);
  struct stat st {};
  EXPECT_NE(::stat(path.c_str(), &st), 0) << "a refused run made " << path;

  EXPECT_EQ(replay::write_tones_wav("/nonexistent-directory/x.wav", tones, 10),
            WavOutcome::kCannotWrite);
  // A device that takes no bytes: the write fails, and the device is not "cleaned up".
  if (::stat("/dev/full", &st) == 0) {
    EXPECT_EQ(replay::write_tones_wav("/dev/full", tones, 10), WavOutcome::kCannotWrite);
    EXPECT_EQ(::stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
  }
}

}  // namespace
