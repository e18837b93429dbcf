// The live speaker's placement of stamped changes, driven by made-up audio callbacks: holds
// stay exact under callback jitter, late changes push the stream on, stalls start afresh.
// Also the lock-free ring between the game thread and the audio thread.
#include "platform/speaker/scheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "platform/speaker/spsc_ring.h"
#include "platform/speaker/tone.h"

namespace {

using platform::speaker::ChangeRing;
using platform::speaker::Scheduler;
using platform::speaker::TimedChange;
using platform::speaker::ToneChange;

constexpr std::uint64_t kMs = 1'000'000;
constexpr std::uint64_t kBase = 1000 * 1000 * kMs;  // a steady clock some while after boot

// The game side (changes reaching the ring at given times) and the device side (callbacks at
// given times), with everything the callbacks wrote.
class Sim {
 public:
  // The game stamps a change with logical time t_ns; it reaches the ring at arrive_ns (at the
  // earliest when the one before it did).
  void game(std::uint64_t t_ns, std::uint16_t hz, std::uint64_t arrive_ns, bool cut = false) {
    if (!arrivals_.empty()) arrive_ns = std::max(arrive_ns, arrivals_.back().first);
    arrivals_.push_back({arrive_ns, TimedChange{t_ns, hz, cut}});
    stamped.push_back(TimedChange{t_ns, hz, cut});
  }
  void callback(std::uint64_t now_ns, std::size_t n) {
    arrive(now_ns);
    starts.push_back(stream.size());
    stream.resize(stream.size() + n);
    scheduler.fill(now_ns, *ring_, std::span(stream).subspan(stream.size() - n));
  }

  // Whether the device may rest at now_ns, with what has reached the ring by then.
  bool may_rest(std::uint64_t now_ns, std::uint64_t quiet_ns) {
    arrive(now_ns);
    return scheduler.may_rest(now_ns, *ring_, quiet_ns);
  }

  Scheduler scheduler;
  std::vector<std::int16_t> stream;
  std::vector<std::size_t> starts;  // first sample of each callback
  std::vector<TimedChange> stamped;

 private:
  void arrive(std::uint64_t now_ns) {
    while (!arrivals_.empty() && arrivals_.front().first <= now_ns) {
      ASSERT_TRUE(ring_->push(arrivals_.front().second));
      arrivals_.pop_front();
    }
  }

  std::unique_ptr<ChangeRing> ring_ = std::make_unique<ChangeRing>();
  std::deque<std::pair<std::uint64_t, TimedChange>> arrivals_;
};

// When a device that plays exactly 48 000 samples a second asks for buffer k of n samples.
std::uint64_t device_time(std::uint64_t k, std::uint64_t n) {
  return kBase + k * n * 1'000'000'000 / platform::speaker::kSampleRate;
}

// The stamps as the pure renderer's changes, the first of them at sample `first`.
std::vector<ToneChange> placed(const std::vector<TimedChange>& stamped, std::uint64_t first) {
  std::vector<ToneChange> out;
  const std::uint64_t zero = platform::speaker::samples_of_ns(stamped.front().t_ns);
  for (const auto& c : stamped)
    out.push_back({first + platform::speaker::samples_of_ns(c.t_ns) - zero, c.hz});
  return out;
}

std::size_t first_sound(const std::vector<std::int16_t>& s) {
  return static_cast<std::size_t>(
      std::find_if(s.begin(), s.end(), [](std::int16_t v) { return v != 0; }) - s.begin());
}

long first_difference(const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b) {
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    if (a[i] != b[i]) return static_cast<long>(i);
  return a.size() == b.size() ? -1 : static_cast<long>(std::min(a.size(), b.size()));
}

// Cues shaped like the game's: the eat chirp (3 ms notes, nosound and the next sound on one
// stamp), a crackle (5 ms notes with real 5 ms silences) and a victory sweep (5 ms notes with
// no silence between). Each change reaches the ring up to `max_lag` after its stamp, as the game
// draws and computes between its delays. Frequencies divide 24 kHz, so a tone that starts out of
// silence has its edges on sample boundaries.
void play_cues(Sim& sim, std::uint64_t start, std::uint64_t max_lag, unsigned seed) {
  const std::uint16_t kPitches[] = {100, 120, 150, 160, 200, 240, 250, 300, 320,
                                    375, 400, 480, 500, 600, 750, 800, 960, 1000};
  std::mt19937 rng(seed);
  auto lag = [&] { return max_lag == 0 ? 0 : rng() % max_lag; };
  auto pitch = [&] { return kPitches[rng() % std::size(kPitches)]; };
  std::uint64_t t = start;
  for (int i = 0; i < 48; ++i) {  // eat chirp
    sim.game(t, pitch(), t + lag());
    t += 3 * kMs;
    sim.game(t, 0, t + lag());
  }
  t += 40 * kMs;
  for (int i = 0; i < 50; ++i) {  // crackle
    sim.game(t, pitch(), t + lag());
    t += 5 * kMs;
    sim.game(t, 0, t + lag());
    t += 5 * kMs;
  }
  t += 40 * kMs;
  for (int i = 0; i < 150; ++i) {  // victory sweep
    sim.game(t, pitch(), t + lag());
    t += 5 * kMs;
  }
  sim.game(t, 0, t + lag());
}

TEST(Scheduler, HoldsAndGapsAreExactUnderCallbackJitter) {
  // 10 ms buffers, each callback up to 3 ms late (every third one on time); the game lags its
  // clock by up to 0.9 ms. The whole stream must be the stamps rendered at one fixed offset.
  Sim sim;
  std::mt19937 rng(7);
  constexpr std::uint64_t kN = 480;
  const std::uint64_t start = device_time(50, kN) + 3'300'000;
  play_cues(sim, start, 900'000, 1);
  for (std::uint64_t k = 0; k < 450; ++k)
    sim.callback(device_time(k, kN) + (k % 3 == 0 ? 0 : rng() % (3 * kMs)), kN);

  const auto expected = platform::speaker::render_calls(
      placed(sim.stamped, first_sound(sim.stream)), sim.stream.size());
  EXPECT_EQ(first_difference(sim.stream, expected), -1);
  const auto& stats = sim.scheduler.stats();
  EXPECT_EQ(stats.late_pushes, 0u);
  EXPECT_EQ(stats.stale, 0u);
  EXPECT_EQ(stats.reanchors, 0u);
  EXPECT_EQ(stats.changes, sim.stamped.size());
  EXPECT_LE(stats.latency_max_ns, static_cast<std::int64_t>(30 * kMs));
  EXPECT_GT(stats.latency_max_ns, 0);
}

TEST(Scheduler, EveryToneHoldsExactlyWithUnevenBuffers) {
  // 512-sample buffers (10.67 ms, not a whole number of ms) up to 4 ms late: the gaps of a cue
  // may move by a sample, but no tone's hold and no note of the sweep may.
  Sim sim;
  std::mt19937 rng(11);
  constexpr std::uint64_t kN = 512;
  const std::uint64_t start = device_time(40, kN) + 1'234'567;
  play_cues(sim, start, 900'000, 2);
  for (std::uint64_t k = 0; k < 420; ++k)
    sim.callback(device_time(k, kN) + (k % 4 == 0 ? 0 : rng() % (4 * kMs)), kN);
  EXPECT_EQ(sim.scheduler.stats().late_pushes, 0u);

  // Split the stream into runs of sound and compare each with its stamps. Within a tone a
  // sample can be 0 only alone (an edge exactly mid-sample after a pitch change), so a silence
  // is a run of at least 2 zeros.
  std::vector<std::pair<std::size_t, std::size_t>> runs;  // [begin, end)
  const auto& s = sim.stream;
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] == 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < s.size() && (s[j] != 0 || (j + 1 < s.size() && s[j + 1] != 0))) ++j;
    runs.push_back({i, j});
    i = j;
  }
  // The chirp is one unbroken run (its silences last no time), then 50 crackle notes, then
  // the sweep.
  ASSERT_EQ(runs.size(), 1u + 50u + 1u);
  EXPECT_EQ(runs[0].second - runs[0].first, 48u * 3 * 48);
  for (std::size_t i = 1; i <= 50; ++i) EXPECT_EQ(runs[i].second - runs[i].first, 240u) << i;
  const auto& sweep = runs.back();
  ASSERT_EQ(sweep.second - sweep.first, 150u * 5 * 48);
  const std::vector<TimedChange> sweep_stamps(sim.stamped.end() - 151, sim.stamped.end());
  const auto expected =
      platform::speaker::render_calls(placed(sweep_stamps, 0), sweep.second - sweep.first);
  const std::vector<std::int16_t> got(sim.stream.begin() + sweep.first,
                                      sim.stream.begin() + sweep.second);
  EXPECT_EQ(first_difference(got, expected), -1);
}

TEST(Scheduler, ALateChangePushesTheStreamOnAndKeepsTheLaterSpacing) {
  // A tone of four 10 ms notes; the game stalls for 40 ms after stamping the second, so it and
  // the rest arrive late together. The first note is stretched, the others keep their 10 ms.
  Sim sim;
  constexpr std::uint64_t kN = 480;
  for (std::uint64_t k = 0; k < 20; ++k) sim.callback(device_time(k, kN), kN);
  const std::uint64_t t = device_time(20, kN) + 500'000;
  const std::int64_t offset_before = sim.scheduler.offset();
  const std::uint64_t hiccup = t + 50 * kMs;
  sim.game(t, 1000, t);
  sim.game(t + 10 * kMs, 500, hiccup);
  sim.game(t + 20 * kMs, 250, hiccup);
  sim.game(t + 30 * kMs, 1000, hiccup);
  sim.game(t + 40 * kMs, 0, hiccup);
  // The next tone, after a silence, is back on time.
  const std::uint64_t t2 = t + 200 * kMs;
  sim.game(t2, 2000, t2);
  sim.game(t2 + 10 * kMs, 0, t2 + 10 * kMs);
  std::size_t late_callback = 0;
  for (std::uint64_t k = 20; k < 60; ++k) {
    if (late_callback == 0 && device_time(k, kN) >= hiccup) late_callback = sim.starts.size();
    sim.callback(device_time(k, kN), kN);
  }
  EXPECT_EQ(sim.scheduler.stats().late_pushes, 1u);
  EXPECT_EQ(sim.scheduler.offset(), offset_before);

  const std::uint64_t first =
      static_cast<std::uint64_t>(offset_before) + platform::speaker::samples_of_ns(t);
  const std::uint64_t pushed = sim.starts[late_callback];  // the second note sounds at once
  const std::vector<ToneChange> expected_changes{{first, 1000},        {pushed, 500},
                                                 {pushed + 480, 250},  {pushed + 960, 1000},
                                                 {pushed + 1440, 0},   {first + 200 * 48, 2000},
                                                 {first + 210 * 48, 0}};
  const auto expected = platform::speaker::render_calls(expected_changes, sim.stream.size());
  EXPECT_EQ(first_difference(sim.stream, expected), -1);
}

TEST(Scheduler, ACutSilencesAndTakesBackWhatWasStampedAfterIt) {
  // A jingle handed over ahead of its time in one go; 300 ms in the game is held for a second:
  // the cut silences it there, takes back the notes still to come and the rest comes again,
  // a second later, each note as long as before.
  Sim sim;
  constexpr std::uint64_t kN = 480;
  for (std::uint64_t k = 0; k < 20; ++k) sim.callback(device_time(k, kN), kN);
  const std::uint64_t t = device_time(20, kN) + 500'000;
  const std::int64_t offset = sim.scheduler.offset();
  const std::uint16_t kNotes[] = {250, 300, 375, 500};
  for (std::uint64_t i = 0; i < 4; ++i) sim.game(t + i * 200 * kMs, kNotes[i], t);
  sim.game(t + 800 * kMs, 0, t);
  sim.game(t + 300 * kMs, 0, t + 300 * kMs, true);
  sim.game(t + 1300 * kMs, kNotes[1], t + 1300 * kMs);  // what sounded as the hold began
  for (std::uint64_t i = 2; i < 4; ++i)
    sim.game(t + (i * 200 + 1000) * kMs, kNotes[i], t + 1300 * kMs);
  sim.game(t + 1800 * kMs, 0, t + 1300 * kMs);
  for (std::uint64_t k = 20; k < 250; ++k) sim.callback(device_time(k, kN), kN);

  const std::uint64_t first =
      static_cast<std::uint64_t>(offset) + platform::speaker::samples_of_ns(t);
  const auto at = [&](std::uint64_t ms) { return first + ms * 48; };
  const std::vector<ToneChange> expected_changes{{at(0), 250},    {at(200), 300},  {at(300), 0},
                                                 {at(1300), 300}, {at(1400), 375}, {at(1600), 500},
                                                 {at(1800), 0}};
  const auto expected = platform::speaker::render_calls(expected_changes, sim.stream.size());
  EXPECT_EQ(first_difference(sim.stream, expected), -1);
  EXPECT_EQ(sim.scheduler.stats().taken_back, 3u);
  EXPECT_EQ(sim.scheduler.stats().late_pushes, 0u);
}

TEST(Scheduler, AStallStartsAfreshAndTheSoundCatchesUpWithTheGame) {
  Sim sim;
  constexpr std::uint64_t kN = 480;
  std::uint64_t k = 0;
  for (; k < 20; ++k) sim.callback(device_time(k, kN), kN);
  // A tone starts, then the device stops calling for 300 ms while the game sweeps on and ends
  // in silence.
  const std::uint64_t t = device_time(k, kN) - 2 * kMs;
  for (int i = 0; i < 50; ++i)
    sim.game(t + i * 5 * kMs, static_cast<std::uint16_t>(300 + i), t + i * 5 * kMs);
  sim.game(t + 250 * kMs, 0, t + 250 * kMs);
  sim.callback(device_time(k++, kN), kN);
  const std::size_t resumed = sim.stream.size();
  k += 30;
  for (int i = 0; i < 10; ++i, ++k) sim.callback(device_time(k, kN), kN);
  const auto& stats = sim.scheduler.stats();
  EXPECT_EQ(stats.reanchors, 1u);
  EXPECT_GT(stats.stale, 0u);
  EXPECT_EQ(stats.late_pushes, 0u);
  // Everything the game did during the stall is in the past: silence from the first buffer on.
  for (std::size_t i = resumed; i < sim.stream.size(); ++i) ASSERT_EQ(sim.stream[i], 0) << i;

  // The next tone comes at the usual latency, its hold exact.
  const std::uint64_t t2 = device_time(k, kN) + 1'000'000;
  sim.game(t2, 1000, t2);
  sim.game(t2 + 30 * kMs, 0, t2 + 30 * kMs);
  const std::size_t before = sim.stream.size();
  for (int i = 0; i < 10; ++i, ++k) sim.callback(device_time(k, kN), kN);
  const std::vector<std::int16_t> tail(sim.stream.begin() + before, sim.stream.end());
  const std::size_t from = first_sound(tail);
  std::size_t to = from;
  while (to < tail.size() && tail[to] != 0) ++to;
  EXPECT_EQ(to - from, 30u * 48);
  EXPECT_EQ(stats.late_pushes, 0u);
  EXPECT_LE(stats.latency_max_ns, static_cast<std::int64_t>(30 * kMs));
}

TEST(Scheduler, TheOffsetMovesOnlyInSilence) {
  // Halfway through a long tone the device starts asking 6 ms earlier (its lead grows). The
  // offset must not move during the tone except to push a late change; at the next tone's start
  // it takes up the new lead, so that cue comes in time.
  Sim sim;
  constexpr std::uint64_t kN = 480;
  std::uint64_t k = 0;
  auto at = [&](std::uint64_t i) { return device_time(i, kN) - (i >= 60 ? 6 * kMs : 0); };
  for (; k < 30; ++k) sim.callback(at(k), kN);
  const std::uint64_t t = at(k) + 1 * kMs;
  for (int i = 0; i < 100; ++i)
    sim.game(t + i * 5 * kMs, static_cast<std::uint16_t>(500 + 10 * i), t + i * 5 * kMs);
  sim.game(t + 500 * kMs, 0, t + 500 * kMs);
  for (; k < 120; ++k) {
    const bool sounding = sim.scheduler.hz() != 0;
    const std::int64_t offset = sim.scheduler.offset();
    const std::uint64_t pushes = sim.scheduler.stats().late_pushes;
    sim.callback(at(k), kN);
    if (sounding && sim.scheduler.stats().late_pushes == pushes) {
      EXPECT_EQ(sim.scheduler.offset(), offset) << "callback " << k;
    }
  }
  // A fresh cue after the silence: no late change at all.
  const std::uint64_t pushes_before = sim.scheduler.stats().late_pushes;
  const std::uint64_t t2 = at(k) + 2 * kMs;
  for (int i = 0; i < 40; ++i) {
    const std::uint64_t s = t2 + i * 3 * kMs;
    sim.game(s, 400, s + 800'000);
    sim.game(s + 3 * kMs, 0, s + 3 * kMs + 800'000);
  }
  for (int i = 0; i < 30; ++i, ++k) sim.callback(at(k), kN);
  EXPECT_EQ(sim.scheduler.stats().late_pushes, pushes_before);
}

TEST(Scheduler, AStallingFreshStreamSettlesBeforeItIsTrusted) {
  // One sound server calls once, stalls for 1.5 s, then fills its buffer in a burst.
  Sim sim;
  constexpr std::uint64_t kN = 512;
  sim.callback(kBase, kN);
  EXPECT_FALSE(sim.scheduler.stats().warm);
  const std::uint64_t t = kBase + 200 * kMs;  // a beep during the stall
  sim.game(t, 800, t);
  sim.game(t + 50 * kMs, 0, t + 50 * kMs);
  const std::uint64_t resume = kBase + 1500 * kMs;
  for (int i = 0; i < 3; ++i) sim.callback(resume + i * 100'000, kN);
  for (std::uint64_t k = 1; k < 60; ++k) sim.callback(resume + device_time(k, kN) - kBase, kN);
  const auto& stats = sim.scheduler.stats();
  EXPECT_TRUE(stats.warm);
  EXPECT_EQ(stats.reanchors, 1u);
  EXPECT_EQ(stats.late_pushes, 0u);
  for (std::size_t i = sim.starts[1]; i < sim.stream.size(); ++i) ASSERT_EQ(sim.stream[i], 0) << i;

  // Once settled, a tone of exactly 100 ms comes within 30 ms.
  const std::uint64_t t2 = resume + device_time(60, kN) - kBase + 3 * kMs;
  sim.game(t2, 1000, t2 + 500'000);
  sim.game(t2 + 100 * kMs, 0, t2 + 100 * kMs + 500'000);
  const std::size_t before = sim.stream.size();
  for (std::uint64_t k = 60; k < 90; ++k) sim.callback(resume + device_time(k, kN) - kBase, kN);
  std::size_t from = before;
  while (from < sim.stream.size() && sim.stream[from] == 0) ++from;
  std::size_t to = from;
  while (to < sim.stream.size() && sim.stream[to] != 0) ++to;
  EXPECT_EQ(to - from, 4800u);
  EXPECT_EQ(stats.late_pushes, 0u);
  EXPECT_LE(stats.latency_max_ns, static_cast<std::int64_t>(30 * kMs));
}

TEST(Scheduler, ALargeBufferIsNotAStall) {
  // A device that asks for 8192 samples (171 ms) at a time: each gap is long, yet no stall.
  Sim sim;
  constexpr std::uint64_t kN = 8192;
  const std::uint64_t start = device_time(6, kN) + 2 * kMs;
  play_cues(sim, start, 900'000, 3);
  for (std::uint64_t k = 0; k < 40; ++k) sim.callback(device_time(k, kN), kN);
  const auto& stats = sim.scheduler.stats();
  EXPECT_EQ(stats.reanchors, 0u);
  EXPECT_EQ(stats.late_pushes, 0u);
  const auto expected = platform::speaker::render_calls(
      placed(sim.stamped, first_sound(sim.stream)), sim.stream.size());
  EXPECT_EQ(first_difference(sim.stream, expected), -1);
}

TEST(Scheduler, ADeviceClockThatRunsSlowIsFollowedInTheSilences) {
  // SDL's disk driver takes 10 ms of samples every 10.5 ms. Over four seconds of crackles the
  // stream falls 200 ms behind the clock; the offset must follow it down in the gaps, so the
  // latency stays where it was and no change comes late.
  Sim sim;
  constexpr std::uint64_t kN = 480;
  auto at = [](std::uint64_t k) { return kBase + k * 10'500'000; };
  const std::uint64_t start = at(10) + 1'000'000;
  std::uint64_t t = start;
  for (int i = 0; i < 400; ++i) {
    sim.game(t, 200, t + 300'000);
    t += 5 * kMs;
    sim.game(t, 0, t + 300'000);
    t += 5 * kMs;
  }
  for (std::uint64_t k = 0; k < 400; ++k) sim.callback(at(k), kN);
  const auto& stats = sim.scheduler.stats();
  EXPECT_EQ(stats.late_pushes, 0u);
  EXPECT_GT(stats.follows, 50u);
  EXPECT_LE(stats.latency_max_ns, static_cast<std::int64_t>(20 * kMs));
}

TEST(Scheduler, RestsOnlyInALongSilenceOfAWarmStream) {
  Sim sim;
  constexpr std::uint64_t kN = 480;
  constexpr std::uint64_t kQuiet = 400 * kMs;
  sim.callback(device_time(0, kN), kN);
  EXPECT_FALSE(sim.may_rest(device_time(0, kN) + kQuiet, kQuiet)) << "not warm yet";
  std::uint64_t k = 1;
  for (; k < 10; ++k) sim.callback(device_time(k, kN), kN);
  // Quiet since the first callback, and warm: it may rest once kQuiet has gone by.
  EXPECT_FALSE(sim.may_rest(device_time(0, kN) + kQuiet - 1, kQuiet));
  EXPECT_TRUE(sim.may_rest(device_time(0, kN) + kQuiet, kQuiet));

  // A tone of 200 ms: never while it sounds, and only kQuiet after the callback that ended it.
  const std::uint64_t t = device_time(k, kN) + 1 * kMs;
  sim.game(t, 500, t);
  sim.game(t + 200 * kMs, 0, t + 200 * kMs);
  std::uint64_t ended = 0;
  for (; k < 80; ++k) {
    sim.callback(device_time(k, kN), kN);
    if (ended == 0 && sim.scheduler.stats().changes == 2) ended = device_time(k, kN);
    if (sim.scheduler.hz() != 0) {
      EXPECT_FALSE(sim.may_rest(device_time(k, kN), 0)) << k;
    }
  }
  ASSERT_NE(ended, 0u);
  EXPECT_EQ(sim.scheduler.last_busy_ns(), ended);
  EXPECT_FALSE(sim.may_rest(ended + kQuiet - 1, kQuiet));
  EXPECT_TRUE(sim.may_rest(ended + kQuiet, kQuiet));
  // A change waiting in the ring keeps it awake, even a silence that changes nothing.
  sim.game(ended + kQuiet, 0, ended + kQuiet);
  EXPECT_FALSE(sim.may_rest(ended + kQuiet, kQuiet));
  // The callback that takes it is busy. However long the next one is in coming, the device
  // stays awake until a whole buffer of silence has gone out after it.
  sim.callback(device_time(k, kN), kN);
  const std::uint64_t taken = device_time(k, kN);
  EXPECT_FALSE(sim.may_rest(taken + kQuiet, kQuiet));
  sim.callback(device_time(k + 1, kN), kN);
  EXPECT_TRUE(sim.may_rest(taken + kQuiet, kQuiet));
}

TEST(Scheduler, AfterARestTheWakingCueComesWithinLatencyAndKeepsEveryHold) {
  // The device rests in a silence; the game stamps the eat chirp, the crackle and the sweep,
  // and the first of them wakes the device, whose first callback comes `wake` after that
  // stamp. From there the stream must be the stamps rendered at one fixed offset, the first
  // tone starting within the latency target (at once, where the wake itself took longer).
  struct Case {
    std::uint64_t n;            // samples per buffer
    std::uint64_t rest;         // how long the device rested before the stamp that woke it
    std::uint64_t wake;         // from that stamp to the first callback after the rest
    std::uint64_t max_latency;  // 0: the first change comes too late for its sample
  };
  // A wake slower than the device's lead (12.7 ms for 512 samples) makes the cue late.
  const Case cases[] = {
      {480, 2000 * kMs, 300'000, 30 * kMs},   {512, 500 * kMs, 4 * kMs, 30 * kMs},
      {960, 10'000 * kMs, 9 * kMs, 30 * kMs}, {512, 700 * kMs, 20 * kMs, 0},
      {480, 1000 * kMs, 40 * kMs, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "n " << c.n << ", wake " << c.wake << " ns");
    Sim sim;
    std::uint64_t k = 0;
    for (; k < 20; ++k) sim.callback(device_time(k, c.n), c.n);
    // A tone before the rest, so the offset has a past.
    const std::uint64_t t0 = device_time(k, c.n) + 700'000;
    sim.game(t0, 750, t0);
    sim.game(t0 + 30 * kMs, 0, t0 + 30 * kMs);
    const std::uint64_t quiet_until = t0 + 500 * kMs;
    for (; device_time(k, c.n) < quiet_until; ++k) sim.callback(device_time(k, c.n), c.n);
    const std::uint64_t rested = device_time(k - 1, c.n) + 2 * kMs;
    ASSERT_TRUE(sim.may_rest(rested, 400 * kMs));
    sim.scheduler.rest(rested);
    const std::size_t changes_before = sim.stamped.size();
    const std::uint64_t before_pushes = sim.scheduler.stats().late_pushes;

    const std::uint64_t woken = rested + c.rest;
    play_cues(sim, woken, 900'000, 5);
    const std::uint64_t resumed = woken + c.wake;
    const std::size_t from = sim.stream.size();
    for (std::uint64_t j = 0; j < 3000 * 48 / c.n; ++j)
      sim.callback(resumed + j * c.n * 1'000'000'000 / platform::speaker::kSampleRate, c.n);

    const std::vector<TimedChange> cue(sim.stamped.begin() + static_cast<long>(changes_before),
                                       sim.stamped.end());
    const std::vector<std::int16_t> got(sim.stream.begin() + static_cast<long>(from),
                                        sim.stream.end());
    const std::size_t first = first_sound(got);
    ASSERT_LT(first, got.size());
    const auto expected = platform::speaker::render_calls(placed(cue, first), got.size());
    if (c.max_latency != 0) {
      EXPECT_EQ(first_difference(got, expected), -1);
    } else {
      // A cue that came late is back on time at its next tone out of silence (the crackle, 40
      // ms after the chirp, comes sooner): the chirp is as stamped, pushed on as a whole.
      const std::size_t chirp = first + 48 * 3 * 48;
      EXPECT_EQ(first_difference(
                    std::vector(got.begin(), got.begin() + static_cast<long>(chirp)),
                    std::vector(expected.begin(), expected.begin() + static_cast<long>(chirp))),
                -1);
    }

    const auto& stats = sim.scheduler.stats();
    EXPECT_EQ(stats.rests, 1u);
    EXPECT_EQ(stats.reanchors, 0u) << "a rest is no stall";
    EXPECT_EQ(stats.stale, 0u);
    EXPECT_EQ(stats.changes, sim.stamped.size()) << "every change applied";
    EXPECT_TRUE(stats.warm);
    // The first tone's latency: the wake, then its place in the stream after the first callback.
    const std::uint64_t latency = c.wake + first * 1'000'000 / 48;
    if (c.max_latency == 0) {
      EXPECT_EQ(first, 0u) << "too late for its sample: at once";
      EXPECT_EQ(stats.late_pushes, before_pushes + 1);
    } else {
      EXPECT_LE(latency, c.max_latency);
      EXPECT_EQ(stats.late_pushes, before_pushes);
    }
  }
}

TEST(SpscRing, KeepsOrderAndRefusesWhenFull) {
  auto ring = std::make_unique<platform::speaker::SpscRing<int, 8>>();
  EXPECT_TRUE(ring->empty());
  EXPECT_EQ(ring->front(), nullptr);
  for (int round = 0; round < 3; ++round) {  // around the end of the slots and back
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(ring->push(round * 10 + i));
    EXPECT_FALSE(ring->push(99));
    for (int i = 0; i < 5; ++i) {
      ASSERT_NE(ring->front(), nullptr);
      EXPECT_EQ(*ring->front(), round * 10 + i);
      ring->pop();
    }
    EXPECT_TRUE(ring->push(round * 10 + 8));
    for (int i = 5; i < 9; ++i) {
      EXPECT_EQ(*ring->front(), round * 10 + i);
      ring->pop();
    }
    EXPECT_TRUE(ring->empty());
  }
}

TEST(SpscRing, TwoThreadsHandOverEveryItemInOrder) {
  // The game thread and the audio thread at full speed; under ThreadSanitizer this is the proof
  // that the ring needs no lock.
  auto ring = std::make_unique<platform::speaker::SpscRing<TimedChange, 64>>();
  constexpr std::uint64_t kItems = 200'000;
  std::thread producer([&] {
    for (std::uint64_t i = 0; i < kItems;)
      if (ring->push(TimedChange{i, static_cast<std::uint16_t>(i & 0xFFFF)})) ++i;
  });
  std::uint64_t next = 0;
  bool in_order = true;
  while (next < kItems) {
    const TimedChange* c = ring->front();
    if (c == nullptr) continue;
    in_order = in_order && c->t_ns == next && c->hz == (next & 0xFFFF);
    ring->pop();
    ++next;
  }
  producer.join();
  EXPECT_TRUE(in_order);
  EXPECT_TRUE(ring->empty());
}

}  // namespace
