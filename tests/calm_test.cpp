// The calm screen over replayed games: the victory's flashing box shown at most three colour
// changes a second, ending on the game's own last colours; play, where nothing flashes, shown
// exactly as the game draws it.
#include "platform/live/calm.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "replay/frames.h"
#include "replay/gloss.h"
#include "test_support/replay_fixture.h"

namespace {

using platform::live::CalmScreen;
using platform::live::kCalmHoldMs;
using platform::live::kCalmNever;

std::string file(const std::string& name) {
  std::ifstream in(std::string(ZMYRK_PICTURES) + "/" + name);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Present {
  screen::Buffer cells;
  std::uint64_t ms;
  std::size_t of = 0;  // shown: the game's present it shows
};

class Presents final : public replay::FrameSink {
 public:
  std::vector<Present> all;
  void screen(const replay::Shown& s) override { all.push_back({s.canvas.cells(), s.from_ms}); }
  std::string finish(bool) override { return {}; }
};

std::vector<Present> presents_of(const std::string& script) {
  std::istringstream in(script);
  std::vector<platform::script::ScriptedKey> keys;
  std::string error;
  EXPECT_TRUE(platform::script::parse_key_script(in, keys, error)) << error;
  replay::Result result = replay::prepare(std::move(keys), 0);
  Presents sink;
  replay::FrameSink* sinks[] = {&sink};
  replay::play(result, sinks);
  return std::move(sink.all);
}

// What a display shows: each present of the game through the filter, and between presents the
// moments a held colour comes due.
std::vector<Present> shown_calm(const std::vector<Present>& game) {
  CalmScreen calm;
  std::vector<Present> shown;
  for (std::size_t i = 0; i < game.size(); ++i) {
    shown.push_back({calm.feed(game[i].cells, game[i].ms), game[i].ms, i});
    const std::uint64_t next = i + 1 < game.size() ? game[i + 1].ms : kCalmNever - 1;
    for (std::uint64_t due = calm.next_ms(); due <= next && due != kCalmNever; due = calm.next_ms())
      shown.push_back({calm.at(due), due, i});
  }
  return shown;
}

// The moments cell (x, y) changes colour on the screens shown from `from_ms` on.
std::vector<std::uint64_t> colour_changes(const std::vector<Present>& shown, int x, int y,
                                          std::uint64_t from_ms) {
  std::vector<std::uint64_t> out;
  for (std::size_t i = 1; i < shown.size(); ++i)
    if (shown[i].ms > from_ms && shown[i].cells.attr_at(x, y) != shown[i - 1].cells.attr_at(x, y))
      out.push_back(shown[i].ms);
  return out;
}

TEST(Calm, TheVictoryFlashesAtMostThreeTimesASecondAndEndsAsTheGameDrewIt) {
  const std::vector<Present> game = presents_of(file("victory.keys"));
  const std::vector<Present> shown = shown_calm(game);
  // A cell of the box's title row, from the box's first drawing on: hundreds of colours as the
  // game draws it.
  std::uint64_t box_ms = 0;
  for (const Present& p : game)
    if (replay::gloss(p.cells).find("U WON") != std::string::npos) {
      box_ms = p.ms;
      break;
    }
  ASSERT_GT(box_ms, 0u);
  const int x = 40, y = 10;
  const std::vector<std::uint64_t> fast = colour_changes(game, x, y, box_ms);
  ASSERT_GT(fast.size(), 300u);
  const std::vector<std::uint64_t> calm = colour_changes(shown, x, y, box_ms);
  ASSERT_GT(calm.size(), 3u);
  for (std::size_t i = 1; i < calm.size(); ++i)
    EXPECT_GE(calm[i] - calm[i - 1], kCalmHoldMs) << "change " << i;
  // Every screen shown holds the game's characters; the last is the game's own.
  for (const Present& s : shown)
    for (int c = 0; c < screen::kColumns * screen::kRows; ++c)
      ASSERT_EQ(s.cells.bytes[c * 2], game[s.of].cells.bytes[c * 2]) << "at " << s.ms;
  EXPECT_EQ(shown.back().cells.bytes, game.back().cells.bytes);
}

TEST(Calm, PlayIsShownExactlyAsTheGameDrawsIt) {
  // The scripts answer the title and the prompts within 300 ms, so the screen's background
  // turns black and then blue within the hold: that is held. From then on, play.
  for (const char* name : {"play.keys", "crash.keys", "game-over.keys"}) {
    const std::vector<Present> game = presents_of(file(name));
    CalmScreen calm;
    for (const Present& p : game) {
      calm.feed(p.cells, p.ms);
      if (p.ms < 1000) continue;
      ASSERT_EQ(calm.shown().bytes, p.cells.bytes) << name << " at " << p.ms;
      ASSERT_EQ(calm.next_ms(), kCalmNever) << name;
    }
  }
}

TEST(Calm, AColourChangeAfterTheHoldIsShownAtOnce) {
  screen::Buffer a{}, b{}, c{};
  a.set(0, 0, 'x', 0x07);
  b.set(0, 0, 'x', 0x4E);
  c.set(0, 0, 'x', 0x1E);
  CalmScreen calm;
  EXPECT_EQ(calm.feed(a, 1000).attr_at(0, 0), 0x07);
  EXPECT_EQ(calm.feed(b, 1001).attr_at(0, 0), 0x4E);  // first change: nothing to hold it
  EXPECT_EQ(calm.feed(c, 1100).attr_at(0, 0), 0x4E);  // held
  EXPECT_EQ(calm.next_ms(), 1001 + kCalmHoldMs);
  EXPECT_EQ(calm.at(1001 + kCalmHoldMs).attr_at(0, 0), 0x1E);
  EXPECT_EQ(calm.next_ms(), kCalmNever);
  c.set(0, 0, 'y', 0x07);  // drawing, not flashing: at once
  EXPECT_EQ(calm.feed(c, 1400).attr_at(0, 0), 0x07);
  EXPECT_EQ(calm.shown().char_at(0, 0), 'y');
}

}  // namespace
