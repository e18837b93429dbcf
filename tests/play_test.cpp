// The play loop: steering, the snake's shape on the screen, the crabs and the crash, each worked
// out by hand on the start of level 1. The first crab of these runs (seed 0) lands at (1, 15),
// out of the way, and the one after an eat at (25, 15).
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "test_support/replay_fixture.h"

namespace {

using test_support::cp866;
using test_support::Replay;
using test_support::Tick;

// Difficulty 1 and speed 1, then the gate opened by the right arrow.
std::string start(const std::string& first_tick_keys = "", char difficulty = '1') {
  return std::string("0 a ") + difficulty + " 1 right " + first_tick_keys + "\n";
}

// Cells as letters: ':' flat head, 'o' wide head, '=' body, '<' '>' crab halves, '#' crash mark,
// 'W' wall, '|' frame, '.' blank.
char glyph(std::uint8_t c) {
  static const std::map<std::uint8_t, char> kLetters = {
      {0x3A, ':'}, {0xF9, 'o'}, {0xDB, '='}, {0x11, '<'}, {0x10, '>'},
      {0x23, '#'}, {0x0A, 'W'}, {0xBA, '|'}, {0xCD, '-'}, {0x20, '.'}};
  const auto it = kLetters.find(c);
  return it == kLetters.end() ? '?' : it->second;
}

std::string cells(const Tick& t, int x, int y, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += glyph(t.ch(x + i, y));
  return out;
}
std::string cells(const Replay& r, int x, int y, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += glyph(r.ch(x + i, y));
  return out;
}

// Runs a script; after tick k, does what actions[k] says, and records row `row` (x 15..30).
struct Play {
  Play(const std::string& script, std::map<int, std::function<void(const Tick&)>> actions,
       int row = 21)
      : replay(script, 0, [&](const Tick& t) {
          last_tick = t.number;
          rows[t.number] = cells(t, 15, row, 16);
          if (const auto a = actions.find(t.number); a != actions.end()) a->second(t);
        }) {}
  int last_tick = 0;
  std::map<int, std::string> rows;  // after each tick, x 15..30 of the watched row
  Replay replay;                    // last: it runs in the constructor and fills the members above
};

const auto press = [](const char* key) { return [key](const Tick& t) { t.press(key); }; };

TEST(Snake, GrowsIntoViewOverTheFirstFourTicks) {
  const Play r(start(), {});
  //                     x 15......22......30
  EXPECT_EQ(r.rows.at(1), ".....=:.........");
  EXPECT_EQ(r.rows.at(2), ".....==:........");
  EXPECT_EQ(r.rows.at(3), ".....===:.......");
  EXPECT_EQ(r.rows.at(4), ".....====:......");
  EXPECT_EQ(r.rows.at(5), "......====:.....");
  EXPECT_EQ(r.rows.at(6), ".......====:....");
  EXPECT_EQ(r.last_tick, 58);  // head at 78 after tick 58; the frame stops tick 59
}

TEST(Snake, ALeftKeyInTheFirstTickRunsOverTheUndrawnStartCells) {
  const Play r(start("left"), {});
  EXPECT_EQ(r.rows.at(1), "....:=..........");
  EXPECT_EQ(r.rows.at(4), ".:=..=..........");  // the tail blanks body cells still in the store
  EXPECT_EQ(r.rows.at(5), ":==.............");
  EXPECT_EQ(r.rows.at(7).substr(0, 4), "===.");  // whole again: head at 13, body 14..17
}

TEST(Snake, AReversalCrashesUnlessTheCellBehindIsStillBlank) {
  // Left in tick 1, right in tick k: only tick 4 finds the cell behind the head blank.
  for (const int k : {2, 3, 4, 5, 6}) {
    const Play r(start("left"), {{k - 1, press("right")}});
    if (k == 4) {
      EXPECT_GT(r.last_tick, k) << "right in tick " << k;
    } else {
      EXPECT_EQ(r.last_tick, k - 1) << "right in tick " << k;
    }
  }
}

TEST(Snake, TurnGeometry) {
  struct Case {
    const char* what;
    std::map<int, const char*> keys;  // key pressed after tick k, read in tick k + 1
    int ticks;                        // head looked at after this tick
    int column, row;
    bool wide;
  };
  const Case kCases[] = {
      {"up out of a rightward move", {{4, "up"}}, 5, 23, 20, true},
      {"down out of a rightward move", {{4, "down"}}, 5, 23, 22, true},
      {"up, then up again", {{4, "up"}}, 6, 23, 19, true},
      {"up, then right", {{4, "up"}, {5, "right"}}, 6, 25, 20, false},
      {"up, then left", {{4, "up"}, {5, "left"}}, 6, 22, 20, false},
      {"left, then up", {{0, "left"}, {1, "up"}}, 2, 19, 20, true},
      {"capital letters steer like the arrows", {{4, "H"}, {5, "K"}}, 6, 22, 20, false},
      {"P and M", {{4, "P"}, {5, "M"}}, 6, 25, 22, false},
      {"other keys change nothing", {{4, "h"}, {5, "1"}, {6, "enter"}}, 7, 27, 21, false},
  };
  for (const auto& c : kCases) {
    std::map<int, std::function<void(const Tick&)>> actions;
    std::string first;
    for (const auto& [tick, key] : c.keys) {
      if (tick == 0)
        first = key;
      else
        actions[tick] = press(key);
    }
    int column = -1, row = -1;
    bool wide = false;
    actions[c.ticks] = [&](const Tick& t) {
      column = t.s.column(0), row = t.s.row(0), wide = t.s.wide(0);
    };
    const Play r(start(first), actions);
    EXPECT_EQ(column, c.column) << c.what;
    EXPECT_EQ(row, c.row) << c.what;
    EXPECT_EQ(wide, c.wide) << c.what;
  }
}

TEST(Snake, TheWideHeadIsDrawnOnBothCellsAndTheTurnRepaintsTheOldHead) {
  const Play up(start(), {{4, press("up")}}, 20);
  EXPECT_EQ(up.rows.at(5), "........oo......");  // (23, 20) and (24, 20)
  const Play right(start(), {{4, press("up")}, {5, press("right")}}, 20);
  EXPECT_EQ(right.rows.at(6), "........==:.....");
}

TEST(Snake, KeysTakenOnePerTickInTheOrderPressed) {
  int column = 0, row = 0;
  const Play r(start("up left down"),
               {{3, [&](const Tick& t) { column = t.s.column(0), row = t.s.row(0); }}});
  // up: (19..20, 20); left: 18; down: wide again at (18..19, 21)
  EXPECT_EQ(column, 18);
  EXPECT_EQ(row, 21);
}

TEST(Snake, EscapeEndsPlayInTheTickItIsTaken) {
  const Play r(start(), {{3, press("esc")}});
  EXPECT_EQ(r.replay.end(), "exit");
  EXPECT_EQ(r.last_tick, 3);
  EXPECT_EQ(cells(r.replay, 15, 21, 16), ".....===:.......");  // nothing of tick 4 drawn
  EXPECT_EQ(r.replay.sounds_at(100), 3);                       // no click in tick 4
}

TEST(Crabs, TheFirstCrabComesInTickFourAndTheNextInTheTickAfterAnEat) {
  std::map<int, int> crabs;
  const auto count = [&](const Tick& t) {
    int n = 0;
    for (int y = 1; y <= 22; ++y)
      for (int x = 1; x <= 78; ++x) n += t.ch(x, y) == 0x11;
    crabs[t.number] = n;
  };
  std::map<int, std::function<void(const Tick&)>> actions;
  for (int k = 1; k <= 9; ++k) actions[k] = count;
  actions[5] = [&](const Tick& t) { count(t), t.crab(26, 21); };  // eaten in tick 6
  const Play r(start(), actions);
  EXPECT_EQ(crabs[3], 0);
  EXPECT_EQ(crabs[4], 1);
  EXPECT_EQ(crabs[6], 1);  // ours eaten, none placed yet
  EXPECT_EQ(crabs[7], 2);
  EXPECT_EQ(crabs[9], 2);
}

TEST(Crabs, EatingScoresGrowsAndCountsDown) {
  std::map<int, game::State> states;
  std::map<int, std::function<void(const Tick&)>> actions;
  for (int k = 5; k <= 10; ++k) actions[k] = [&](const Tick& t) { states.emplace(t.number, t.s); };
  actions[5] = [&](const Tick& t) { states.emplace(5, t.s), t.crab(26, 21); };
  const Play r(start("", '3'), actions);
  EXPECT_EQ(states.at(6).score, 3);
  EXPECT_EQ(states.at(6).krab, 9);
  EXPECT_EQ(states.at(6).wrema, 253);
  // The tail keeps still for three ticks, starting with the tick of the eat.
  for (const auto& [k, dlin, tail] :
       {std::tuple{5, 4, 21}, {6, 5, 21}, {7, 6, 21}, {8, 7, 21}, {9, 7, 22}, {10, 7, 23}}) {
    EXPECT_EQ(states.at(k).dlin, dlin) << "tick " << k;
    EXPECT_EQ(states.at(k).column(states.at(k).dlin), tail) << "tick " << k;
  }
  EXPECT_EQ(r.rows.at(8), "......=======:..");  // eight segments, the tail still on 21
  EXPECT_EQ(r.replay.bytes(39, 24, 8), cp866("Ачки - 3"));
  EXPECT_EQ(r.replay.bytes(54, 24, 20), cp866("Асталась сьезть -  9"));
}

TEST(Crabs, TheEatTestTableRowByRow) {
  struct Case {
    const char* what;
    int crab_x, crab_y;               // a crab drawn after tick 5 (head at 25, 21)
    std::map<int, const char*> keys;  // key pressed after tick k
    bool eaten;
    int last_tick;  // the run's last completed tick: a crash follows it
  };
  const Case kCases[] = {
      {"up, right half above the head", 24, 20, {{5, "up"}}, true, 0},
      {"up, left half above the head", 25, 20, {{5, "up"}}, true, 0},
      {"up, beside the path out of a rightward move", 26, 20, {{5, "up"}}, true, 0},
      {"up, in the path but not taken", 23, 20, {{5, "up"}}, false, 5},
      {"down, right half below the head", 24, 22, {{5, "down"}}, true, 0},
      {"down, left half one column right", 26, 22, {{5, "down"}}, true, 0},
      {"right, left half next to the head", 26, 21, {}, true, 0},
      {"right, a gap away", 27, 21, {}, false, 0},
      {"above the head while moving right", 25, 20, {}, false, 0},
  };
  for (const auto& c : kCases) {
    std::map<int, std::function<void(const Tick&)>> actions;
    for (const auto& [tick, key] : c.keys) actions[tick] = press(key);
    std::int16_t score_after_6 = -1;
    const auto key5 = actions.count(5) ? actions[5] : nullptr;
    actions[5] = [&, key5](const Tick& t) {
      t.crab(c.crab_x, c.crab_y);
      if (key5) key5(t);
    };
    actions[6] = [&](const Tick& t) { score_after_6 = t.s.score; };
    const Play r(start(), actions);
    if (c.eaten) {
      EXPECT_EQ(score_after_6, 1) << c.what;
      EXPECT_EQ(r.replay.sounds_at(100) > 6, true) << c.what;
    }
    if (c.last_tick) {
      EXPECT_EQ(r.last_tick, c.last_tick) << c.what;
    } else if (!c.eaten) {
      EXPECT_EQ(score_after_6, 0) << c.what;
    }
  }
}

TEST(Crabs, RightOutOfAVerticalMoveTakesTheCrabWhereTheNewHeadGoes) {
  std::int16_t score = -1;
  const Play r(start(),
               {{4, press("up")},
                {5, [](const Tick& t) { t.crab(25, 20), t.press("right"); }},
                {6, [&](const Tick& t) { score = t.s.score; }}},
               20);
  EXPECT_EQ(score, 1);
  EXPECT_EQ(r.rows.at(6), "........==:.....");  // the head on (25, 20), where the crab was
}

TEST(Crabs, LeftTakesOnlyTheCrabWhoseRightHalfIsNextToTheHead) {
  std::int16_t score = -1;
  const Play eaten(start("left"), {{2, [](const Tick& t) { t.crab(16, 21); }},
                                   {3, [&](const Tick& t) { score = t.s.score; }}});
  EXPECT_EQ(score, 1);
  // A lone left half is not matched moving left: the snake runs into it.
  const Play lone(start("left"),
                  {{2, [](const Tick& t) { t.con.printchar(0x11, 17, 21, 14, 1); }}});
  EXPECT_EQ(lone.last_tick, 2);
}

TEST(Crabs, ALoneHalfCountsAsACrabAndTheCellBesideItIsErasedWhateverItHolds) {
  std::string row;
  std::int16_t score = -1;
  std::uint8_t erased_attr = 0;
  const Play r(start(), {{5,
                          [](const Tick& t) {
                            t.con.printchar(0x11, 26, 21, 14, 1);
                            t.con.printchar(0x0A, 27, 21, 11, 4);  // a wall beside it
                          }},
                         {6, [&](const Tick& t) {
                            score = t.s.score, row = cells(t, 24, 21, 5);
                            erased_attr = t.con.cells().attr_at(27, 21);
                          }}});
  EXPECT_EQ(score, 1);
  EXPECT_EQ(row, "==:..");
  EXPECT_EQ(erased_attr, 0x11);
}

TEST(Crabs, ACrabInTheTailsCellsLosesItsRightHalf) {
  // Tick 4 erases (19, 21), never drawn; a crab put on (18, 21) and (19, 21) after tick 3
  // stands where the tail erasure of tick 4 falls.
  std::string row;
  const Play r(start(), {{3, [](const Tick& t) { t.crab(18, 21); }},
                         {4, [&](const Tick& t) { row = cells(t, 17, 21, 4); }}});
  EXPECT_EQ(row, ".<.=");
}

TEST(Crash, ANarrowSnakeIsMarkedCellByCellAndTheFrameIsLeftAlone) {
  const Play r(start(), {});
  EXPECT_EQ(cells(r.replay, 72, 21, 8), "..#####|");
  for (int x = 74; x <= 78; ++x) EXPECT_EQ(r.replay.attr(x, 21), 0x6C);
  EXPECT_EQ(r.replay.attr(79, 21), 0x1A);
  // Two beeps, the jingle, 58 clicks, then the crash crackle's 50 notes and 25 for each of the
  // five segments.
  int sounds = 0;
  for (const auto& t : r.replay.tones()) sounds += t.is_sound;
  EXPECT_EQ(sounds, 2 + 4 + 58 + 50 + 5 * 25);
}

TEST(Crash, AWideSegmentGetsTwoMarks) {
  // Up from (24, 21): the wide head runs up columns 23..24 into the top frame; the five
  // segments stand on rows 1..5.
  const Play r(start(), {{4, press("up")}});
  for (int y = 1; y <= 5; ++y) EXPECT_EQ(cells(r.replay, 22, y, 4), ".##.") << y;
  EXPECT_EQ(cells(r.replay, 22, 6, 4), "....");
  EXPECT_EQ(r.replay.ch(23, 0), 0xCD);
}

TEST(Crash, MarksFallOnStartCellsThatNeverShowedTheSnake) {
  // Left in tick 1, right in tick 2: the head hits (20, 21) and the store still holds the
  // undrawn start cells 17 and 18.
  const Play r(start("left"), {{1, press("right")}});
  EXPECT_EQ(r.last_tick, 1);
  EXPECT_EQ(cells(r.replay, 15, 21, 7), "..####.");
}

TEST(Crash, ACrashTickCanHaveEatenACrab) {
  // Moving up with the head on (24..25, 20): the crab at (23..24, 19) is eaten, then the head
  // runs into the left half of the one at (25..26, 19).
  const Play r(start(),
               {{5, press("up")}, {6, [](const Tick& t) { t.crab(23, 19), t.crab(25, 19); }}}, 19);
  EXPECT_EQ(r.last_tick, 6);
  EXPECT_EQ(cells(r.replay, 22, 19, 6), "...<>.");
  EXPECT_EQ(r.replay.bytes(39, 24, 8), cp866("Ачки - 1"));
  EXPECT_EQ(r.replay.attr(23, 19), 0x11);  // erased as eaten crabs are: blue on blue
}

}  // namespace
