// The speaker as samples: the tone renderer on synthetic stamps, and the WAV file around them.
#include "platform/speaker/tone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/speaker/wav.h"

namespace {

using platform::speaker::kAmplitude;
using platform::speaker::render_calls;
using platform::speaker::ToneChange;
using platform::speaker::ToneRenderer;

// A sample that lies wholly within one half of the square's cycle holds one of these two levels; a
// sample with an edge inside lies between them.
constexpr std::int16_t kHigh = kAmplitude;
constexpr std::int16_t kLow = -kAmplitude;

// Expects out[from, to) to hold `value` everywhere, naming the first sample that does not.
void expect_run(const std::vector<std::int16_t>& out, std::size_t from, std::size_t to,
                std::int16_t value) {
  for (std::size_t i = from; i < to; ++i) {
    // Stopping at the first mismatch keeps a shifted edge from filling the log. Callers have to
    // keep `to` within out.size().
    if (out[i] != value) {
      ADD_FAILURE() << "sample " << i << " is " << out[i] << ", want " << value << " over [" << from
                    << ", " << to << ")";
      return;
    }
  }
}

// The first sample where two streams differ, or -1.
long first_difference(const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b) {
  if (a.size() != b.size()) return static_cast<long>(std::min(a.size(), b.size()));
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return static_cast<long>(i);
  return -1;
}

// An independent model in continuous time: the phase in cycles (a double), the square +1 on the
// first half of each cycle, each sample the integral over its interval divided by its length.
std::vector<double> continuous_model(const std::vector<ToneChange>& changes, std::size_t n) {
  std::vector<double> out(n, 0.0);
  double cycles = 0.0;
  std::uint16_t hz = 0;
  std::size_t next = 0;
  auto high_before = [](double x) {
    // The time the square has spent high by phase x: half a cycle for each whole cycle, then up to
    // half of the current one. 1.2 gives 0.5 + 0.2 = 0.7, and 1.7 gives 0.5 + 0.5 = 1.
    return std::floor(x) * 0.5 + std::min(x - std::floor(x), 0.5);
  };
  for (std::size_t i = 0; i < n; ++i) {
    // All changes due by this sample are taken in order, so the last of several on one sample sets
    // the pitch.
    while (next < changes.size() && changes[next].sample <= i) {
      // The phase restarts when the pitch before the change was silence; from one tone to another
      // it carries on. A 0 and a tone on the same sample therefore start a fresh cycle.
      if (hz == 0) cycles = 0.0;
      hz = changes[next++].hz;
    }
    if (hz == 0) continue;
    const double span = hz / 48000.0;
    const double high = high_before(cycles + span) - high_before(cycles);
    // The sample is high for `high` of its span and low for the rest, so the average is (high -
    // (span - high)) / span. All high gives kAmplitude, none gives -kAmplitude, and half gives 0.
    out[i] = kAmplitude * (2.0 * high - span) / span;
    // Dropping whole cycles alters no later result and keeps the double precise.
    cycles = std::fmod(cycles + span, 1.0);
  }
  return out;
}

TEST(ToneRenderer, ChangesLandOnTheirExactSample) {
  // 1000 Hz from sample 480 (10 ms) to 960: a 48-sample period, its first half high.
  const auto out = render_calls(std::vector<ToneChange>{{480, 1000}, {960, 0}}, 1440);
  expect_run(out, 0, 480, 0);
  for (std::size_t period = 0; period < 10; ++period) {
    expect_run(out, 480 + 48 * period, 504 + 48 * period, kHigh);
    expect_run(out, 504 + 48 * period, 528 + 48 * period, kLow);
  }
  expect_run(out, 960, 1440, 0);  // the silence starts on its sample, not a period later
}

TEST(ToneRenderer, PhaseCarriesOverAPitchChangeAndRestartsAfterSilence) {
  // Neighbouring runs may have the same level: the split marks where the change falls. In the
  // first case 12 samples of 1000 Hz are a quarter cycle, and the other quarter of the high half
  // takes 6 samples at 2000 Hz.
  const struct {
    const char* what;
    std::vector<ToneChange> changes;
    std::vector<std::pair<std::size_t, std::int16_t>> runs;  // consecutive runs from sample 0
  } kCases[] = {
      {"1000 Hz to 2000 Hz half-way through a high half: the rest of that half is 6 samples",
       {{0, 1000}, {12, 2000}},
       {{12, kHigh}, {6, kHigh}, {12, kLow}, {12, kHigh}, {12, kLow}}},
      {"2000 Hz to 1000 Hz a quarter into a low half: 18 low samples remain",
       {{0, 2000}, {15, 1000}},
       {{12, kHigh}, {3, kLow}, {18, kLow}, {24, kHigh}}},
      {"the same pitch again changes nothing",
       {{0, 1000}, {10, 1000}, {30, 1000}},
       {{24, kHigh}, {24, kLow}, {24, kHigh}}},
      {"a tone after silence starts on its high half",
       {{0, 1000}, {30, 0}, {40, 1000}},
       {{24, kHigh}, {6, kLow}, {10, 0}, {24, kHigh}, {24, kLow}}},
      {"nosound and sound on one sample: a fresh tone, no gap",
       {{0, 1000}, {30, 0}, {30, 1000}},
       {{24, kHigh}, {6, kLow}, {24, kHigh}, {24, kLow}}},
      {"a change and its undoing on one sample leave the tone as it was",
       {{0, 1000}, {12, 2000}, {12, 1000}},
       {{24, kHigh}, {24, kLow}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    std::size_t total = 0;
    for (const auto& [length, value] : c.runs) total += length;
    const auto out = render_calls(c.changes, total);
    std::size_t at = 0;
    for (const auto& [length, value] : c.runs) {
      expect_run(out, at, at + length, value);
      at += length;
    }
  }
}

TEST(ToneRenderer, EachSampleIsTheExactAverageOfTheSquare) {
  // 440 Hz does not divide 48 kHz: sample 54 spans phase 23760..24200 of 48000, 240 units high
  // and 200 low, so it holds 8192 * 40 / 440 = 744.7 -> 745.
  const auto a = render_calls(std::vector<ToneChange>{{0, 440}}, 110);
  // Sample 53 ends at phase 23760, still below the half-way point of 24000, and sample 55 begins
  // at 24200, so both hold a pure level.
  EXPECT_EQ(a[53], kHigh);
  EXPECT_EQ(a[54], 745);
  EXPECT_EQ(a[55], kLow);
  // A tone at the sample rate spans one whole cycle per sample: it averages to nothing. At half
  // the sample rate each sample is one half-cycle.
  const auto nyquist = render_calls(std::vector<ToneChange>{{0, 24000}}, 4);
  EXPECT_EQ(nyquist, (std::vector<std::int16_t>{kHigh, kLow, kHigh, kLow}));
  expect_run(render_calls(std::vector<ToneChange>{{0, 48000}}, 100), 0, 100, 0);

  // Against the continuous model, over pitch changes too, for pitches that divide nothing.
  for (const std::uint16_t hz : {19, 100, 441, 1001, 7919, 23999, 30011, 65535}) {
    SCOPED_TRACE(hz);
    // The tone starts after 7 samples of silence, changes pitch at 2000 with its phase kept, and
    // starts afresh after the silence from 3500 to 3600.
    const std::vector<ToneChange> changes{{7, hz}, {2000, 311}, {3500, 0}, {3600, hz}};
    const auto out = render_calls(changes, 4800);
    const auto model = continuous_model(changes, out.size());
    int intermediate = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
      // Rounding to a whole number accounts for up to 0.5; the rest allows for error in the
      // doubles.
      ASSERT_NEAR(out[i], model[i], 0.5 + 1e-6) << "sample " << i;
      if (out[i] != 0 && out[i] != kHigh && out[i] != kLow) ++intermediate;
    }
    EXPECT_GT(intermediate, 0) << "edges inside samples must give intermediate values";
  }
}

TEST(ToneRenderer, OutputDoesNotDependOnHowTheStreamIsSplit) {
  // A busy sequence: pitch changes, silences, same-sample pairs, pitches above half the rate.
  std::vector<ToneChange> changes{{0, 0},       {100, 440},   {100, 0},     {100, 523},
                                  {813, 1001},  {1500, 0},    {1501, 19},   {4000, 30011},
                                  {4003, 7919}, {4003, 7919}, {6000, 0},    {6000, 65535},
                                  {6001, 800},  {7777, 0},    {9000, 3000}, {9999, 0}};
  std::mt19937 rng(866);
  // The steps are at least 1, so these stamps rise strictly and follow the fixed ones in order.
  // About a third are silences; the rest lie between 19 and 4018 Hz.
  for (std::uint64_t at = 10000; at < 30000; at += 1 + rng() % 400)
    changes.push_back({at, static_cast<std::uint16_t>(rng() % 3 == 0 ? 0 : 19 + rng() % 4000)});
  constexpr std::size_t kTotal = 32000;
  const auto whole = render_calls(changes, kTotal);

  auto split_at_changes = [&] {
    std::vector<std::size_t> sizes;
    std::size_t at = 0;
    for (const auto& c : changes) {
      // Changes on the same sample add no piece, so the first pieces are 100, 713 and 687 samples;
      // what remains up to kTotal is added at the end.
      if (c.sample > at) sizes.push_back(c.sample - at);
      at = std::max<std::size_t>(at, c.sample);
    }
    sizes.push_back(kTotal - at);
    return sizes;
  };
  auto random_sizes = [&](unsigned seed, std::size_t max) {
    std::mt19937 r(seed);
    std::vector<std::size_t> sizes;
    for (std::size_t at = 0; at < kTotal;) {
      // Sizes run from 0 to max, cut to what is left, so they add up to exactly kTotal. An empty
      // buffer must not alter the stream.
      const std::size_t n = std::min<std::size_t>(r() % (max + 1), kTotal - at);  // 0 too
      sizes.push_back(n);
      at += n;
    }
    return sizes;
  };
  const struct {
    const char* what;
    std::vector<std::size_t> sizes;  // repeated until the stream is done
  } kSplits[] = {
      {"one sample at a time", {1}},
      {"7 samples", {7}},
      {"512-sample callbacks", {512}},
      {"960-sample callbacks", {960}},
      {"odd then even", {1, 2, 3, 511}},
      {"cut exactly at each change", split_at_changes()},
      {"random, up to 64", random_sizes(1, 64)},
      {"random, up to 2000", random_sizes(2, 2000)},
  };
  for (const auto& split : kSplits) {
    SCOPED_TRACE(split.what);
    ToneRenderer renderer;
    std::vector<std::int16_t> out(kTotal);
    std::span<const ToneChange> pending(changes);
    std::size_t at = 0;
    for (std::size_t i = 0; at < kTotal; ++i) {
      // Short lists repeat, and the last piece is cut to fit: with 512 it is 256 samples.
      const std::size_t n = std::min(split.sizes[i % split.sizes.size()], kTotal - at);
      // render returns how many changes it used up. They must be dropped from pending before the
      // next call, while the renderer itself carries phase, pitch and position over.
      const std::size_t applied = renderer.render(pending, std::span(out).subspan(at, n));
      pending = pending.subspan(applied);
      at += n;
    }
    EXPECT_EQ(renderer.position(), kTotal);
    EXPECT_EQ(first_difference(out, whole), -1);
  }
}

TEST(ToneRenderer, RenderTakesOnlyTheChangesInsideItsBuffer) {
  ToneRenderer renderer;
  std::vector<std::int16_t> out(200);
  const std::vector<ToneChange> changes{{150, 1000}, {300, 0}};
  EXPECT_EQ(renderer.render(changes, out), 1u);  // the silence at 300 is for a later call
  expect_run(out, 0, 150, 0);
  expect_run(out, 150, 174, kHigh);
  EXPECT_EQ(renderer.hz(), 1000);
  // A change stamped before the current position takes effect at once.
  std::vector<std::int16_t> more(10);
  EXPECT_EQ(renderer.render(std::vector<ToneChange>{{180, 0}}, more), 1u);
  expect_run(more, 0, 10, 0);
  EXPECT_TRUE(render_calls(changes, 0).empty());
}

TEST(ToneRenderer, VolumeIsAboutMinus12DecibelsFullScale) {
  for (const std::uint16_t hz : {100, 441, 1000, 3001}) {
    // One second of tone: an even square of amplitude A has RMS A, and 20 * log10(8192 / 32768) is
    // -12.04. Samples averaged over an edge pull it slightly lower, hence the tolerance.
    const auto out = render_calls(std::vector<ToneChange>{{0, hz}}, platform::speaker::kSampleRate);
    double energy = 0;
    for (const auto s : out) energy += double(s) * s;
    const double rms_dbfs = 20 * std::log10(std::sqrt(energy / out.size()) / 32768.0);
    EXPECT_NEAR(rms_dbfs, -12.0, 0.5) << hz << " Hz";
    double sum = 0;
    for (const auto s : out) sum += s;
    EXPECT_LT(std::abs(sum / out.size()), 50.0) << hz << " Hz has no DC worth the name";
  }
}

TEST(ToneRenderer, MillisecondsMapToWholeSamples) {
  EXPECT_EQ(platform::speaker::samples_of_ns(0), 0u);
  EXPECT_EQ(platform::speaker::samples_of_ns(1'000'000), 48u);
  EXPECT_EQ(platform::speaker::samples_of_ns(20'833), 0u);  // just under one sample
  EXPECT_EQ(platform::speaker::samples_of_ns(20'834), 1u);
  // Far along a steady clock (a year of uptime) a millisecond is still exactly 48 samples.
  constexpr std::uint64_t kYear = 365ull * 24 * 3600 * 1'000'000'000;
  // A year in nanoseconds times 48000 is about 1.5e21, more than 64 bits hold, so the conversion
  // cannot simply multiply first in that width. Both times share the offset of 12'345 ns, which
  // falls short of one sample, and 5 ms is 240 samples.
  EXPECT_EQ(platform::speaker::samples_of_ns(kYear + 12'345 + 5'000'000) -
                platform::speaker::samples_of_ns(kYear + 12'345),
            240u);
  EXPECT_FALSE(platform::speaker::audible(18));
  EXPECT_TRUE(platform::speaker::audible(19));
  EXPECT_FALSE(platform::speaker::audible(0));
}

std::vector<unsigned char> read_bytes(const std::string& path) {
  // A file that cannot be opened gives an empty vector, so callers check the size before they
  // index.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t le(const std::vector<unsigned char>& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  // Starts from the highest byte because the file is little-endian: 00 77 01 00 gives 0x17700,
  // which is 96000.
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[at + i];
  return v;
}

TEST(Wav, HeaderDescribesMono16BitPcmAt48kHz) {
  const std::string path = testing::TempDir() + "zmyrk_tone_test.wav";
  const std::vector<std::int16_t> samples{0, 1, -1, 32767, -32768, kHigh};
  ASSERT_TRUE(platform::speaker::write_wav(path, samples));
  const auto b = read_bytes(path);
  ASSERT_EQ(b.size(), 44 + 2 * samples.size());
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
  // The RIFF size is the file size less its first 8 bytes, 56 - 8 = 48; the byte rate is 48000
  // samples of 2 bytes.
  const struct {
    const char* field;
    std::size_t at;
    int bytes;
    std::uint32_t want;
  } kFields[] = {
      {"RIFF size", 4, 4, 36 + 12}, {"fmt size", 16, 4, 16}, {"PCM", 20, 2, 1},
      {"channels", 22, 2, 1},       {"rate", 24, 4, 48000},  {"byte rate", 28, 4, 96000},
      {"block align", 32, 2, 2},    {"bits", 34, 2, 16},     {"data size", 40, 4, 12},
  };
  for (const auto& f : kFields) EXPECT_EQ(le(b, f.at, f.bytes), f.want) << f.field;
  // le returns an unsigned value, 0xFFFF for -1, and the cast restores the sign.
  for (std::size_t i = 0; i < samples.size(); ++i)
    EXPECT_EQ(static_cast<std::int16_t>(le(b, 44 + 2 * i, 2)), samples[i]) << "sample " << i;
  std::remove(path.c_str());
}

TEST(Wav, LengthFollowsTheSamplesAndFailuresAreReported) {
  const std::string path = testing::TempDir() + "zmyrk_tone_test_long.wav";
  // A second of tone: more than one of the writer's slices.
  const auto second = render_calls(std::vector<ToneChange>{{0, 440}, {24000, 0}}, 48000);
  ASSERT_TRUE(platform::speaker::write_wav(path, second));
  const auto b = read_bytes(path);
  ASSERT_EQ(b.size(), 44u + 96000u);
  EXPECT_EQ(le(b, 40, 4), 96000u);
  EXPECT_EQ(le(b, 4, 4), 96036u);
  EXPECT_EQ(static_cast<std::int16_t>(le(b, 44 + 2 * 47999, 2)), 0);
  EXPECT_EQ(static_cast<std::int16_t>(le(b, 44, 2)), kHigh);

  // Writing no samples over the long file must leave the bare 44-byte header, so the old contents
  // have to go.
  ASSERT_TRUE(platform::speaker::write_wav(path, {}));
  EXPECT_EQ(read_bytes(path).size(), 44u);
  std::remove(path.c_str());

  EXPECT_FALSE(platform::speaker::write_wav("/nonexistent-directory/x.wav", second));
}

}  // namespace
