// The whole game, from the intro screen to the exit, at difficulty 9 and speed 9: the bot clears
// all nine levels, so the snake reaches its greatest length, and the victory plays out call by
// call. Each seed is the clock's seconds at the start, so each is another game.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "replay/replay.h"
#include "test_support/bot_game.h"
#include "test_support/bot_model.h"
#include "test_support/replay_fixture.h"

namespace platform::script {
void PrintTo(const ToneCall& t, std::ostream* os) {
  *os << "[" << t.at_ms << ", " << (t.is_sound ? t.hz : 0) << "]";
}
}  // namespace platform::script

namespace {

using test_support::cp866;

constexpr int kKoeff = 9;
constexpr std::uint8_t kBoxAttr = 0x3E;  // yellow on cyan

// What a whole game leaves for the checks.
struct Game {
  test_support::bot::GameRecord rec;
  int outside = 0;                      // segments ever seen outside the playfield
  game::State last;                     // after the last completed tick
  std::uint32_t last_rand = 0;          // the generator's state then
  std::size_t last_tones = 0;           // tone calls made by then
  std::vector<std::uint8_t> box_attrs;  // the box's colours at each present that shows it
};

Game play(int seed, std::vector<std::pair<platform::Key, std::uint64_t>> victory_keys) {
  Game g;
  const std::string title = cp866("|    ТЫ  ВЫЕГРАЛ  !!!   |");
  test_support::bot::GameOptions o;
  o.start_seconds = seed;
  o.victory_keys = std::move(victory_keys);
  o.watch = [&g](const game::State& s, platform::Console& con,
                 const platform::script::ScriptHost& host) {
    for (int n = 0; n <= s.dlin; ++n) {
      const int x = s.column(n), y = s.row(n);
      g.outside += !(y >= 1 && y <= 22 && x >= 1 && x <= (s.wide(n) ? 77 : 78));
    }
    g.last = s;
    g.last_rand = con.rand_state();
    g.last_tones = host.tones().size();
  };
  o.on_present = [&g, &title](const platform::ScreenView& view) {
    for (int i = 0; i < 25; ++i)
      if (view.cells.char_at(28 + i, 10) != static_cast<std::uint8_t>(title[i])) return;
    g.box_attrs.push_back(view.cells.attr_at(28, 9));
  };
  g.rec = test_support::bot::play_game(o);
  return g;
}

std::string bytes(const platform::Console& con, int x, int y, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += static_cast<char>(con.cells().char_at(x + i, y));
  return out;
}

std::string printed(const char* format, int value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, value);
  return buf;
}

class WholeGame : public testing::TestWithParam<int> {};

TEST_P(WholeGame, TheBotClearsEveryLevelAndTheVictoryPlaysOut) {
  // Two ordinary keys, well after each key wait begins, so both waits show on the clock.
  const Game g = play(GetParam(), {{{'x', false}, 1000}, {{'y', false}, 1500}});
  const auto& rec = g.rec;
  const auto& con = *rec.console;
  ASSERT_EQ(rec.end, "exit");
  ASSERT_TRUE(rec.victory);
  EXPECT_LE(rec.crashes, 3);
  // The bot's own model of a tick foresaw every tick the game played.
  EXPECT_EQ(rec.mismatches, 0);

  // The segment store: level lev grows the snake by 9 for each of its crabs but the last.
  for (int lev = 1; lev <= 9; ++lev)
    EXPECT_LE(rec.max_dlin[lev], 4 + kKoeff * (2 * lev + 7)) << "level " << lev;
  EXPECT_GT(rec.max_dlin[9], 200);  // the run did take the snake near its greatest length
  EXPECT_EQ(g.outside, 0);

  // The last screen: the box in yellow on cyan, the status line of level 10, and nothing else.
  const int score = g.last.score + kKoeff;  // the last crab's points
  EXPECT_GE(score, kKoeff * 162);           // every crab of the nine levels
  EXPECT_EQ(bytes(con, 28, 9, 25), "+-----------------------+");
  EXPECT_EQ(bytes(con, 28, 10, 25), cp866("|    ТЫ  ВЫЕГРАЛ  !!!   |"));
  EXPECT_EQ(bytes(con, 28, 11, 25), cp866(printed("| ТЫ ПАТИНУЛ %4d АЧКОФ |", score)));
  EXPECT_EQ(bytes(con, 28, 12, 25), "+-----------------------+");
  int box_cells = 0, litter = 0;
  for (int y = 1; y <= 22; ++y)
    for (int x = 1; x <= 78; ++x) {
      const bool in_box = x >= 28 && x <= 52 && y >= 9 && y <= 12;
      if (in_box)
        box_cells += con.cells().attr_at(x, y) == kBoxAttr;
      else
        litter += con.cells().char_at(x, y) != 0x20;
    }
  EXPECT_EQ(box_cells, 100);
  EXPECT_EQ(litter, 0);
  EXPECT_EQ(bytes(con, 5, 24, 12), cp866("Уравинь - 10"));
  EXPECT_EQ(bytes(con, 22, 24, 10), cp866(printed("Жысней - %d", 3 - rec.crashes)));
  EXPECT_EQ(bytes(con, 54, 24, 20), cp866("Асталась сьезть - 28"));

  // Call by call from the last tick: the last crab's chirp, then the 750 notes of the sweep held
  // 5 ms each with no silence between them, one nosound, and the generator behind both, drawn
  // on a twin console from the same state.
  const auto& tones = rec.host->tones();
  ASSERT_EQ(tones.size(), g.last_tones + 2 * 48 + 750 + 1);
  platform::script::ScriptHost twin_host({});
  platform::Console twin(twin_host);
  twin.srand(g.last_rand);
  std::vector<std::uint16_t> chirp, expected_chirp;
  for (int k = 0, i = 200; k < 48; ++k, i -= 4) {
    chirp.push_back(tones[g.last_tones + 2 * k].hz);
    expected_chirp.push_back(static_cast<std::uint16_t>(400 - twin.rand() * i / 32768));
  }
  EXPECT_EQ(chirp, expected_chirp);
  const std::size_t first = g.last_tones + 2 * 48;
  const std::uint64_t t0 = tones[first - 1].at_ms;  // the level start and the box take no time
  std::vector<platform::script::ToneCall> sweep(tones.begin() + first, tones.end()), expected_sweep;
  std::vector<std::uint8_t> expected_attrs;
  for (int i = 50; i < 800; ++i) {
    const int background = twin.rand() * 16 / 32768;
    const int foreground = twin.rand() * 16 / 32768;
    expected_attrs.push_back(static_cast<std::uint8_t>((background & 7) << 4 | foreground));
    const auto hz = static_cast<std::uint16_t>(800 - twin.rand() * i / 32768);
    expected_sweep.push_back({t0 + 5 * (i - 50), hz, true});
  }
  expected_sweep.push_back({t0 + 3750, 0, false});
  EXPECT_EQ(sweep, expected_sweep);
  // Each note's pause shows the box in that step's colours; the two key waits and the last
  // pause show the final yellow on cyan.
  for (int k = 0; k < 3; ++k) expected_attrs.push_back(kBoxAttr);
  EXPECT_EQ(g.box_attrs, expected_attrs);

  // Two key waits, each answered by its own key, then the exit one millisecond later.
  EXPECT_EQ(rec.victory_waits, 2);
  ASSERT_EQ(rec.keys.size(), rec.victory_keys_from + 2);
  EXPECT_EQ(rec.keys[rec.victory_keys_from].at_ms, t0 + 3750 + 1000);
  EXPECT_EQ(rec.keys[rec.victory_keys_from + 1].at_ms, t0 + 3750 + 1000 + 1500);
  EXPECT_EQ(rec.virtual_ms, t0 + 3750 + 2500 + 1);
}

INSTANTIATE_TEST_SUITE_P(Seeds, WholeGame, testing::Values(1, 3, 12));

TEST(Victory, OneExtendedKeyAnswersBothKeyWaits) {
  // Its 0 ends the first wait and its scan code the second: the game never waits again.
  Game g = play(7, {{test_support::bot::arrow(test_support::bot::kRight), 700}});
  const auto& rec = g.rec;
  ASSERT_EQ(rec.end, "exit");
  ASSERT_TRUE(rec.victory);
  EXPECT_EQ(rec.victory_waits, 1);
  const auto& sweep_end = rec.host->tones().back();
  EXPECT_FALSE(sweep_end.is_sound);
  EXPECT_EQ(rec.virtual_ms, sweep_end.at_ms + 700 + 1);

  // The keys the bot pressed are a key script like any other: replayed, they play the same game
  // to the same end, screen and tone calls.
  const replay::Result replayed = replay::run(rec.keys, 7);
  // (The bot's run keeps no game results: the replay's stand for both.)
  const replay::Result played{rec.end, std::move(g.rec.host), std::move(g.rec.console),
                              replayed.games};
  EXPECT_TRUE(replay::to_json(replayed) == replay::to_json(played));
}

}  // namespace
