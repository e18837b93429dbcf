// The invariant checker over real games (scripted, piloted, the fuzzer's seeds), where it must
// stay silent, and over planted faults, where it must speak.
#include "test_support/invariants.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "test_support/replay_fixture.h"
#include "test_support/steer.h"
#include "tests/fuzz/game_input.h"

namespace {

using test_support::Replay;
using test_support::Tick;

// The intro key, difficulty, speed, the start gate, then keys for the first tick.
std::string start(const std::string& first_tick_keys = "", char difficulty = '1',
                  char speed = '1') {
  return std::string("0 a ") + difficulty + " " + speed + " right " + first_tick_keys + "\n";
}

struct Checked {
  std::optional<std::string> violation;  // the first one
  int violation_tick = 0;
  long long ticks = 0;
  std::map<int, int> gaps;  // gaps the checker accepted after each tick
  std::string end;
};

// Runs a script with the checker after every tick. After tick k, presses[k] (keys separated by
// spaces) are pressed for the following ticks and draw(tick) may put something on the screen,
// both before the checker looks.
Checked checked(const std::string& script, const std::map<int, std::string>& presses = {},
                const std::function<void(const Tick&)>& draw = {}) {
  Checked out;
  test_support::invariants::Checker checker;
  long long gaps_before = 0;
  const Replay r(script, 0, [&](const Tick& t) {
    if (const auto p = presses.find(t.number); p != presses.end()) {
      std::istringstream keys(p->second);
      for (std::string key; keys >> key;) t.press(key);
    }
    if (draw) draw(t);
    const auto v = checker.check(t.s, t.con);
    if (v && !out.violation) out.violation = v, out.violation_tick = t.number;
    out.gaps[t.number] = static_cast<int>(checker.gap_cells() - gaps_before);
    gaps_before = checker.gap_cells();
  });
  out.ticks = checker.ticks();
  out.end = r.end();
  return out;
}

TEST(Invariants, HoldThroughScriptedGames) {
  struct Game {
    const char* what;
    std::string script;
    std::map<int, std::string> presses;
    long long ticks;  // ticks of play in the whole run
  };
  const Game kGames[] = {
      {"straight into the frame", start(), {}, 58},
      {"round the playfield",
       start(),
       {{40, "up"}, {55, "left"}, {100, "down"}, {110, "right"}},
       0},
      {"left in the first tick, over the undrawn start cells", start("left"), {}, 0},
      {"left, then right onto the blank in tick 4", start("left"), {{3, "right"}}, 0},
      {"left, up and right in the first three ticks", start("left up right"), {}, 0},
      {"up out of a rightward run, right, down, left",
       start(),
       {{5, "up"}, {7, "right"}, {8, "down"}, {9, "left"}, {11, "up"}},
       0},
      {"capital letters steer, other keys change nothing",
       start(),
       {{3, "P"}, {4, "h"}, {5, "M"}, {6, "1"}, {8, "H"}, {9, "K"}, {11, "enter"}},
       0},
      {"escape in tick 3", start(), {{3, "esc"}}, 3},
      {"four crashes, the game over and a new game",
       "0 a 1 9 right\n10000 z right\n20000 z right\n30000 z right\n40000 z\n41000 a\n"
       "42000 a\n43000 3 3 right\n",
       {},
       5 * 58},
  };
  for (const auto& g : kGames) {
    const Checked c = checked(g.script, g.presses);
    EXPECT_FALSE(c.violation) << g.what << ", tick " << c.violation_tick << ": " << *c.violation;
    if (g.ticks) {
      EXPECT_EQ(c.ticks, g.ticks) << g.what;
    }
    EXPECT_GT(c.ticks, 2) << g.what;
  }
}

// The checker accepts a gap in the snake only where the game made one, and follows each one
// from the tick that opens it to the tick its last segment leaves the store.
TEST(Invariants, GapsInTheSnakeAreTheOnesTheGameMakes) {
  const auto crab = [](int when, int x, int y) {
    return [=](const Tick& t) {
      if (t.number == when) t.crab(x, y);
    };
  };
  const auto half = [](int when, std::uint8_t glyph, int x, int y) {
    return [=](const Tick& t) {
      if (t.number == when) t.con.printchar(static_cast<std::int8_t>(glyph), x, y, 14, 1);
    };
  };
  struct Case {
    const char* what;
    std::string script;
    std::map<int, std::string> presses;
    std::function<void(const Tick&)> draw;
    std::map<int, int> gaps;  // after tick k
  };
  const Case kCases[] = {
      // The start snake is stored but not drawn: 3, 2, 1 of its cells are still blank.
      {"the start snake grows into view", start(), {}, {}, {{1, 3}, {2, 2}, {3, 1}, {4, 0}}},
      // Ticks 3 and 4 erase tail copies of (18, 21) and (19, 21) that the head had drawn; the
      // snake is whole again once they leave the store.
      {"left in the first tick",
       start("left"),
       {},
       {},
       {{1, 2}, {2, 0}, {3, 1}, {4, 2}, {5, 2}, {6, 1}, {7, 0}}},
      // Up, left, then down onto the undrawn start cells (18, 21) and (19, 21): the same tick's
      // tail erasure of (18, 21) blanks the new head's left cell. Left again repaints it as body
      // and erases (19, 21) from under it, a gap until that segment leaves in tick 8.
      {"the tail erases the new head",
       start("up left down left"),
       {},
       {},
       {{3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 0}}},
      // A crab on those two blanks: the tail takes its right half in tick 6, its left in 7.
      {"a crab on the gaps the tail leaves",
       start("left"),
       {},
       crab(4, 18, 21),
       {{4, 2}, {5, 2}, {6, 1}, {7, 0}}},
      // Down out of a rightward move from (27, 20): the eat test takes the lone right half at
      // (27, 21) and erases (26, 21), a body cell, so the head gets through. The tail later
      // erases (26, 21) from under the wide segment that covered it.
      {"a lone crab half lets the head through the body",
       start(),
       {{6, "up"}, {7, "right"}, {8, "down"}, {10, "right"}},
       half(8, 0x10, 27, 21),
       {{9, 0}, {11, 0}, {12, 1}, {13, 1}, {14, 1}, {15, 0}}},
      // Eat a crab in tick 5 to grow (difficulty 9), go up, right and down round a U: the lone
      // right half below the head at (27, 20) takes the body cell (26, 20) with it, and the
      // snake keeps a gap there while the wide segment at (25, 20) is stored.
      {"an eaten lone crab half blanks a body cell",
       start("", '9'),
       {{6, "up"}, {9, "right"}, {11, "down"}},
       [](const Tick& t) {
         if (t.number == 4) t.crab(25, 21);
         if (t.number == 12) t.con.printchar(0x10, 27, 20, 14, 1);
       },
       {{12, 0}, {13, 1}, {14, 1}}},
  };
  for (const auto& c : kCases) {
    const Checked r = checked(c.script, c.presses, c.draw);
    EXPECT_FALSE(r.violation) << c.what << ", tick " << r.violation_tick << ": " << *r.violation;
    for (const auto& [tick, gaps] : c.gaps)
      EXPECT_EQ(r.gaps.count(tick) ? r.gaps.at(tick) : -1, gaps)
          << c.what << ", after tick " << tick;
  }
}

// So "the head shows the head glyph" is no invariant of this game: a head drawn on a start cell
// that is also the tail loses that cell to the tail erasure of its own tick.
TEST(Invariants, TheHeadCanLoseACellToItsOwnTicksTailErasure) {
  std::string head_row;
  const Checked r = checked(start("up left down left"), {}, [&](const Tick& t) {
    if (t.number != 3) return;
    EXPECT_EQ(t.s.column(0), 18);
    EXPECT_EQ(t.s.row(0), 21);
    EXPECT_TRUE(t.s.wide(0));
    head_row = {static_cast<char>(t.ch(18, 21)), static_cast<char>(t.ch(19, 21))};
  });
  EXPECT_EQ(head_row, "\x20\xF9");
  EXPECT_FALSE(r.violation) << *r.violation;
}

// Piloted games long enough to eat, grow at every difficulty, clear levels and crash.
TEST(Invariants, HoldThroughPilotedGames) {
  struct Game {
    char difficulty;
    std::int32_t seconds;
  };
  for (const Game g : {Game{'9', 0}, Game{'9', 17}, Game{'1', 3}, Game{'5', 40}}) {
    auto result = replay::prepare({}, g.seconds);
    platform::script::ScriptHost& host = *result.host;
    // Every key wait gets the difficulty digit and a right arrow: a prompt takes the digit (the
    // arrow's codes are refused), the start gate the arrow, any other wait whatever comes.
    host.on_starve = [&] {
      host.feed({static_cast<std::uint8_t>(g.difficulty), false});
      host.feed(test_support::steer::key_for(4));
      return true;
    };
    test_support::invariants::Checker checker;
    test_support::steer::Pilot pilot;
    std::optional<std::string> violation;
    int max_dlin = 0, max_level = 0, crabs = 0;
    std::int16_t score = 0;
    replay::play(result, [&](const game::State& s, platform::Console& con) {
      if (!violation) violation = checker.check(s, con);
      max_dlin = std::max<int>(max_dlin, s.dlin);
      max_level = std::max<int>(max_level, s.lev);
      crabs += s.score > score;
      score = s.score;
      if (checker.ticks() == 20000) throw platform::RunEnded{platform::EndReason::kExit};
      const int nap = pilot.choose(s, con.cells());
      if (nap != s.newnap) host.feed(test_support::steer::key_for(nap));
    });
    const std::string what =
        std::string("difficulty ") + g.difficulty + ", start second " + std::to_string(g.seconds);
    EXPECT_FALSE(violation) << what << ": " << *violation;
    EXPECT_EQ(checker.ticks(), 20000) << what;
    EXPECT_GE(crabs, 20) << what;
    EXPECT_GE(max_level, 2) << what;
    EXPECT_EQ(max_dlin > 4 + 9 * (g.difficulty - '0'), true) << what << ": dlin " << max_dlin;
  }
}

// Each fault is planted on a copy of the game after a tick, with the checker as it stood then.
// Tick 4 places the first crab, at (1, 15) for the start second 0. After tick 8, moving right
// to (26, 21), then up twice, the head is wide at (25, 19) over (25, 20).
TEST(Invariants, CatchPlantedFaults) {
  using State = game::State;
  using Console = platform::Console;
  const auto blank = [](int x, int y) {
    return [=](State&, Console& con) { con.printchar(0x20, x, y, 15, 1); };
  };
  const auto move_crab = [](int dx, int dy) {
    return [=](State& s, Console& con) {
      con.printchar(0x20, s.x, s.y, 1, 1);
      con.printchar(0x20, static_cast<std::int8_t>(s.x + 1), s.y, 1, 1);
      s.x = static_cast<std::int8_t>(s.x + dx);
      s.y = static_cast<std::int8_t>(s.y + dy);
      con.printchar(0x11, s.x, s.y, 14, 1);
      con.printchar(0x10, static_cast<std::int8_t>(s.x + 1), s.y, 14, 1);
    };
  };
  const auto put = [](std::uint8_t glyph, int x, int y) {
    return
        [=](State&, Console& con) { con.printchar(static_cast<std::int8_t>(glyph), x, y, 15, 1); };
  };
  struct Fault {
    const char* what;
    std::function<void(State&, Console&)> plant;
    const char* message;  // part of the violation
    bool alone;           // check_state finds it without the history
    int tick = 8;         // planted after this tick
  };
  const Fault kFaults[] = {
      {"a segment at column 79", [](State& s, Console&) { s.mass[6] = 79; },
       "segment 3 at (79, 21) is outside the frame", true},
      {"a wide segment at column 78", [](State& s, Console&) { s.mass[0] = 0x80 | 78; },
       "segment 0 at (78, 19) wide is outside the frame", true},
      {"a segment on the frame's row", [](State& s, Console&) { s.mass[3] = 0; },
       "segment 1 at (25, 0) wide is outside the frame", true},
      {"bit 7 in a row byte", [](State& s, Console&) { s.mass[5] |= 0x80; },
       "the row byte of segment 2 has bit 7 set", true},
      {"dlin past 229", [](State& s, Console&) { s.dlin = 230; }, "dlin 230 outside 4..229", true},
      {"udli below zero", [](State& s, Console&) { s.udli = -1; }, "udli -1 is negative", true},
      {"growth without a crab", [](State& s, Console&) { s.udli = 3; },
       "dlin 4 and udli 3 do not add up to 0 crabs", true},
      {"prednap not newnap", [](State& s, Console&) { s.prednap = 4; }, "prednap 4 is not newnap 1",
       true},
      {"a column step on a vertical move", [](State& s, Console&) { s.dx = 1; },
       "dx, dy = 1, -1 do not go with newnap 1", true},
      {"a narrow head after a vertical move", [](State& s, Console&) { s.mass[0] = 25; },
       "the head is narrow after a move in direction 1", true},
      {"segments out of order", [](State& s, Console&) { std::swap(s.mass[6], s.mass[8]); },
       "segment 2 at (26, 21) is not one move from segment 3 at (24, 21)", true},
      {"the quota used up in play", [](State& s, Console&) { s.krab = 0; }, "krab 0 outside 1..10",
       true},
      {"level 10 in play", [](State& s, Console&) { s.lev = 10; }, "level 10 outside 1..9", true},
      {"a broken frame", blank(40, 0), "frame cell (40, 0) shows 0x20", true},
      {"a filled corner", put(0xCD, 79, 23), "frame corner (79, 23) shows 0xCD", true},
      {"the old tail left standing", put(0xDB, 23, 21),
       "cell (23, 21) shows the snake glyph 0xDB but no segment is stored there", true},
      {"a head glyph left on the body", put(0xF9, 25, 20),
       "cell (25, 20) of segment 1 shows 0xF9 instead of 0xDB", true},
      {"an obstacle in the snake", put(0x0A, 26, 21),
       "cell (26, 21) of segment 2 shows 0x0A instead of 0xDB", true},
      // Faults only the history shows.
      {"a blanked head cell", blank(26, 19),
       "cell (26, 19) of segment 0 shows 0x20 instead of 0xF9, and no erasure", false},
      {"a blanked body cell", blank(25, 21),
       "cell (25, 21) of segment 3 shows 0x20 instead of 0xDB, and no erasure", false},
      {"a crab half on the body", put(0x11, 24, 21),
       "cell (24, 21) of segment 4 shows 0x11 instead of 0xDB, and no erasure", false},
      {"a crab counted that was not there",
       [](State& s, Console&) { s.krab = 9, s.score = 1, s.udli = 1; },
       "a crab was counted, but the eat test finds none next to the old head (25, 20) wide", false},
      {"a crab eaten without points", [](State& s, Console&) { s.krab = 9, s.udli = 1; },
       "the score went from 0 to 0 for one crab", false},
      {"the crab timer skipped a count", [](State& s, Console&) { ++s.wrema; },
       "the crab timer went from", false},
      {"a number drawn that the tick does not draw", [](State&, Console& con) { con.rand(); },
       "the generator stands at", false},
      // The crab placement of tick 4, held to the generator.
      {"the new crab one column further", move_crab(1, 0),
       "the new crab was placed at (2, 15), not at (1, 15)", false, 4},
      {"the new crab one row lower", move_crab(0, 1),
       "the new crab was placed at (1, 16), not at (1, 15)", false, 4},
      {"the new crab's right half missing",
       [](State& s, Console& con) {
         con.printchar(0x20, static_cast<std::int8_t>(s.x + 1), s.y, 1, 1);
       },
       "cell (2, 15) of the new crab shows 0x20 instead of 0x10", false, 4},
      {"a placement drawn once too often", [](State&, Console& con) { con.rand(); },
       "the generator stands at", false, 4},
      {"the store not shifted",
       [](State& s, Console&) {
         for (int n = 0; n <= s.dlin; ++n) --s.mass[static_cast<std::size_t>(2 * n + 1)];
       },
       "segment 1 at (25, 19) wide is not the old segment 0 at (25, 20) wide", true},
  };
  test_support::invariants::Checker checker;
  int planted = 0;
  const Replay r(start(), 0, [&](const Tick& t) {
    if (t.number == 6) t.press("up");
    for (const auto& f : kFaults) {
      if (f.tick != t.number) continue;
      test_support::invariants::Checker copy = checker;
      State s = t.s;
      Console con = t.con;
      f.plant(s, con);
      const auto v = copy.check(s, con);
      ASSERT_TRUE(v) << f.what;
      EXPECT_NE(v->find(f.message), std::string::npos) << f.what << ": " << *v;
      EXPECT_EQ(test_support::invariants::check_state(s, con).has_value(), f.alone) << f.what;
      ++planted;
    }
    const auto v = checker.check(t.s, t.con);
    ASSERT_FALSE(v) << *v;
  });
  EXPECT_EQ(planted, static_cast<int>(std::size(kFaults)));
}

// The fuzzer's seeds are real games: each must play through with every invariant holding.
TEST(Invariants, HoldThroughTheFuzzerSeeds) {
  struct Seed {
    std::string name;
    const char* end;
    int min_level;
  };
  std::vector<Seed> seeds = {
      {"escape", "exit", 1},    {"ctrl_c", "break", 1}, {"ext_escape", "exit", 1},
      {"zero_code", "exit", 1}, {"crash", "exit", 1},   {"game_over", "exit", 1},
      {"turns", "blocked", 1},  {"level", "exit", 2},   {"growth", "exit", 2},
  };
  for (int level = 2; level <= 9; ++level)
    seeds.push_back({"level_" + std::to_string(level), "exit", level});
  for (const auto& seed : seeds) {
    std::ifstream in(std::filesystem::path(ZMYRK_GAME_CORPUS) / seed.name, std::ios::binary);
    ASSERT_TRUE(in) << seed.name;
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    const auto run =
        game_input::play_checked(game_input::decode_input(bytes.data(), bytes.size()), 1000000);
    EXPECT_FALSE(run.violation) << seed.name << ": " << *run.violation;
    EXPECT_EQ(run.end, seed.end) << seed.name;
    EXPECT_GE(run.max_level, seed.min_level) << seed.name;
  }
}

TEST(GameInput, EncodesAnyScriptOfTableKeysExactly) {
  std::istringstream in("0 a 9 9 right\n7 up\n7 down\n1000 left\n23456 esc ctrl-c ext:27\n");
  std::vector<platform::script::ScriptedKey> keys;
  std::string error;
  ASSERT_TRUE(platform::script::parse_key_script(in, keys, error)) << error;
  const auto bytes = game_input::encode(keys);
  ASSERT_TRUE(bytes);
  const auto back = game_input::decode(bytes->data(), bytes->size());
  ASSERT_EQ(back.size(), keys.size());
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(back[i].at_ms, keys[i].at_ms) << i;
    EXPECT_EQ(back[i].key, keys[i].key) << i;
  }
  EXPECT_FALSE(game_input::encode({{0, platform::Key{'q', false}}}));  // not in the table
  // A level start: a header, then the script.
  const game_input::Input level{{7, 4, 9, 0x1234}, back};
  const auto level_bytes = game_input::encode_input(level);
  ASSERT_TRUE(level_bytes);
  EXPECT_EQ(level_bytes->size(), game_input::kLevelHeader + bytes->size());
  const auto level_back = game_input::decode_input(level_bytes->data(), level_bytes->size());
  EXPECT_EQ(level_back.start.level, 7);
  EXPECT_EQ(level_back.start.koeff, 4);
  EXPECT_EQ(level_back.start.speed, 9);
  EXPECT_EQ(level_back.start.seed, 0x1234);
  EXPECT_EQ(level_back.keys.size(), keys.size());
  // A script whose first byte would read as a level header gets a step of nothing before it.
  const game_input::Input late{{}, {{5000, platform::Key{'m', false}}}};
  const auto late_bytes = game_input::encode_input(late);
  ASSERT_TRUE(late_bytes);
  EXPECT_EQ(*late_bytes, (std::vector<std::uint8_t>{0x00, 0xFF}));
  // Past the time limit the rest of the input is dropped.
  const std::vector<std::uint8_t> waits(100, 0xE0 | 4);  // 5 s and a right arrow, each
  EXPECT_EQ(game_input::decode(waits.data(), waits.size()).size(), game_input::kMaxScriptMs / 5000);
}

}  // namespace
