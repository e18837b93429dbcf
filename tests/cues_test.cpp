// The seven sound cues, call by call.
#include "game/cues.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/script/script_host.h"

namespace {

using platform::script::ToneCall;

// Runs one cue to its end in the constructor, so a finished object holds the complete tone log and
// clock. The host must stay declared before the console, because members are built in that order
// and the console is constructed from the host.
struct Cue {
  explicit Cue(const std::function<void(platform::Console&)>& play, std::uint32_t seed = 7)
      : con(host) {
    con.srand(seed);
    play(con);
  }
  platform::script::ScriptHost host{{}};
  platform::Console con;
};

// A negative pitch stands for silence: {150, -1} becomes {150, 0, false}, while a pitch of 0 would
// still count as a sounding tone.
std::vector<ToneCall> calls(std::initializer_list<std::pair<std::uint64_t, int>> list) {
  std::vector<ToneCall> out;
  for (const auto& [ms, hz] : list)
    out.push_back({ms, static_cast<std::uint16_t>(hz < 0 ? 0 : hz), hz >= 0});
  return out;
}

TEST(Cues, FixedNotes) {
  EXPECT_EQ(Cue(game::cue::menu_beep).host.tones(), calls({{0, 480}, {150, -1}}));
  EXPECT_EQ(Cue(game::cue::tick_click).host.tones(), calls({{0, 100}, {5, -1}}));
  // The jingle changes pitch without a gap and ends silent, an octave above where it began.
  EXPECT_EQ(Cue(game::cue::start_jingle).host.tones(),
            calls({{0, 264}, {200, 336}, {400, 394}, {600, 528}, {800, -1}}));
}

// A random cue: each note is sound(pitch(r, i)), a hold, then silence, with a fresh r per note.
struct RandomCue {
  void (*play)(platform::Console&);
  // Both bounds are inclusive and i counts down: 200 to 12 by 4 gives 188 / 4 + 1 = 48 notes.
  int first_i, last_i, step, hold;
  int (*pitch)(int r, int i);
};

TEST(Cues, RandomNotesFollowTheGeneratorExactly) {
  const RandomCue kCues[] = {
      {game::cue::eat_chirp, 200, 12, 4, 3, [](int r, int i) { return 400 - r * i / 32768; }},
      {game::cue::crash_crackle, 150, 52, 2, 5, [](int r, int i) { return r * i / 32768 + 1; }},
      {game::cue::segment_crackle, 150, 54, 4, 2, [](int r, int i) { return r * i / 32768 + 1; }},
  };
  for (const std::uint32_t seed : {0u, 7u, 65535u}) {
    for (const auto& c : kCues) {
      const Cue cue(c.play, seed);
      // A second generator with the same seed predicts the pitches, drawing once per note. A cue
      // that drew more or fewer numbers would drift from it at the next note.
      platform::script::ScriptHost twin({});
      platform::Console gen(twin);
      gen.srand(seed);
      std::vector<ToneCall> expected;
      std::uint64_t t = 0;
      for (int i = c.first_i; i >= c.last_i; i -= c.step) {
        expected.push_back({t, static_cast<std::uint16_t>(c.pitch(gen.rand(), i)), true});
        t += c.hold;
        expected.push_back({t, 0, false});
      }
      EXPECT_EQ(cue.host.tones(), expected) << "first i " << c.first_i << " seed " << seed;
    }
  }
}

TEST(Cues, NoteCountsAndRanges) {
  const Cue chirp(game::cue::eat_chirp);
  EXPECT_EQ(chirp.host.tones().size(), 96u);  // 48 notes of 3 ms, 144 ms
  EXPECT_EQ(chirp.host.clock_ms(), 144u);
  for (const auto& t : chirp.host.tones()) {
    if (t.is_sound) {
      // r is at most 32767, so r * 200 / 32768 is at most 199, and 400 - 199 = 201.
      EXPECT_GE(t.hz, 201);
    }
  }
  EXPECT_EQ(Cue(game::cue::crash_crackle).host.clock_ms(), 250u);   // 50 notes
  EXPECT_EQ(Cue(game::cue::segment_crackle).host.clock_ms(), 50u);  // 25 notes
  const Cue crackle(game::cue::crash_crackle, 1);
  // The largest i is 150, which gives at most 149 + 1.
  for (const auto& t : crackle.host.tones()) EXPECT_LE(t.hz, 150);
}

TEST(Cues, VictoryNotesLeaveTheirToneSounding) {
  const Cue note([](platform::Console& con) {
    for (std::int16_t i = 50; i < 800; ++i) game::cue::victory_note(con, i);
  });
  const auto& tones = note.host.tones();
  ASSERT_EQ(tones.size(), 750u);
  for (std::size_t k = 0; k < tones.size(); ++k) {
    EXPECT_TRUE(tones[k].is_sound);  // never silenced between notes
    EXPECT_EQ(tones[k].at_ms, 5 * k);
    EXPECT_LE(tones[k].hz, 800);
    // Here i is 50 + k and the drop below 800 is at most i - 1: the floor is 751 for the first
    // note and 2 for the last, where i is 799.
    EXPECT_GE(tones[k].hz, 800 - (50 + static_cast<int>(k)) + 1);
  }
}

}  // namespace
