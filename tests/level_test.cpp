// The level start: the layouts, the screen it leaves, the snake it stores and the start gate.
#include <gtest/gtest.h>

#include <array>
#include <queue>

#include "game/stages.h"
#include "test_support/replay_fixture.h"

namespace {

using test_support::cp866;
using test_support::Replay;
using test_support::Tick;

// Four keys at time 0 that bring the game to the start gate of level 1. Times in a script may
// repeat but not decrease, so tests can append lines that start at 0 again.
constexpr const char* kAnswers = "0 a 1 1\n";

// The playfield of one layout, drawn on a fresh console.
struct Layout {
  // Members are built in the order they are declared, so host has to stay above con, which is
  // built from it.
  explicit Layout(int lev) : con(host) { game::draw_obstacles(con, static_cast<std::int8_t>(lev)); }
  bool wall(int x, int y) const { return con.cells().char_at(x, y) == 0x0A; }
  platform::script::ScriptHost host{{}};
  platform::Console con;
};

TEST(Layouts, CellCountsColoursAndBounds) {
  // Indexed by level, so entry 0 is only a filler. Levels 0 and 1 both have no walls.
  const std::array<int, 10> kCells = {0, 0, 30, 60, 78, 108, 148, 51, 272, 280};
  for (int lev = 1; lev <= 9; ++lev) {
    const Layout l(lev);
    int cells = 0;
    for (int y = 0; y < 25; ++y)
      for (int x = 0; x < 80; ++x) {
        if (!l.wall(x, y)) continue;
        ++cells;
        EXPECT_EQ(l.con.cells().attr_at(x, y), 0x4B) << lev;
        // No obstacle on rows 1..2 or 20..22 or in columns 1..3 and 76..78 of the playfield.
        EXPECT_TRUE(y >= 3 && y <= 19 && x >= 4 && x <= 75)
            << "level " << lev << " (" << x << "," << y << ")";
      }
    EXPECT_EQ(cells, kCells[lev]) << "level " << lev;
  }
  // Numbers outside 1 to 9 must draw no wall at all, the 10 that follows the last layout included.
  for (const int lev : {0, 10, -1}) {
    const Layout l(lev);
    for (int y = 0; y < 25; ++y)
      for (int x = 0; x < 80; ++x) ASSERT_FALSE(l.wall(x, y)) << lev;
  }
}

TEST(Layouts, EveryFreeCellIsReachableAndCoverableByAWideHead) {
  for (int lev = 1; lev <= 9; ++lev) {
    const Layout l(lev);
    // The range checks come first and stop the evaluation, so a neighbour beyond the frame counts
    // as not free without its cell being read.
    const auto free = [&](int x, int y) {
      return x >= 1 && x <= 78 && y >= 1 && y <= 22 && !l.wall(x, y);
    };
    int free_cells = 0;
    for (int y = 1; y <= 22; ++y)
      for (int x = 1; x <= 78; ++x) {
        if (!free(x, y)) continue;
        ++free_cells;
        // A wide head covers two cells side by side, so a free cell with a wall or the frame on
        // both sides could never be covered.
        EXPECT_TRUE(free(x - 1, y) || free(x + 1, y))
            << "level " << lev << " (" << x << "," << y << ")";
      }
    // One connected area from the snake's start cell.
    std::array<std::array<bool, 80>, 25> seen{};
    std::queue<std::pair<int, int>> todo;
    todo.push({20, 21});
    seen[21][20] = true;
    int reached = 0;
    while (!todo.empty()) {
      const auto [x, y] = todo.front();
      todo.pop();
      ++reached;
      // Cells are marked when queued, not when taken out, so each enters the queue once and
      // reached counts it once. A walled-off pocket would leave reached below free_cells.
      for (const auto& [nx, ny] : {std::pair{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}})
        if (free(nx, ny) && !seen[ny][nx]) seen[ny][nx] = true, todo.push({nx, ny});
    }
    EXPECT_EQ(reached, free_cells) << "level " << lev;
  }
}

TEST(LevelStart, ScreenFrameStatusLineAndNothingOfTheSnake) {
  const Replay r(kAnswers);  // blocked at the start gate of level 1
  EXPECT_EQ(r.end(), "blocked");
  for (int x = 1; x <= 78; ++x) {
    EXPECT_EQ(r.ch(x, 0), 0xCD);
    EXPECT_EQ(r.ch(x, 23), 0xCD);
  }
  for (int y = 1; y <= 22; ++y) {
    EXPECT_EQ(r.ch(0, y), 0xBA);
    EXPECT_EQ(r.ch(79, y), 0xBA);
  }
  for (const auto& [x, y] : {std::pair{0, 0}, {79, 0}, {0, 23}, {79, 23}})
    EXPECT_EQ(r.ch(x, y), 0x20);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 80; ++x) {
      ASSERT_EQ(r.attr(x, y), 0x1A) << x << "," << y;
      // Level 1 has no walls, so every cell inside the frame must be blank; a snake drawn before
      // the gate opens would show here.
      if (x > 0 && x < 79 && y > 0 && y < 23) {
        ASSERT_EQ(r.ch(x, y), 0x20) << x << "," << y;
      }
    }
  // The pieces add up to the full row: 5 + 11 + 6 + 10 + 7 + 8 + 7 + 20 + 6 = 80. The ranges in
  // in_field are the same four texts, for example 5 to 15 for the first.
  const std::string status = std::string(5, ' ') + cp866("Уравинь - 1") + std::string(6, ' ') +
                             cp866("Жысней - 3") + std::string(7, ' ') + cp866("Ачки - 0") +
                             std::string(7, ' ') + cp866("Асталась сьезть - 10") +
                             std::string(6, ' ');
  EXPECT_EQ(r.bytes(0, 24, 80), status);
  const auto in_field = [](int x) {
    return (x >= 5 && x <= 15) || (x >= 22 && x <= 31) || (x >= 39 && x <= 46) ||
           (x >= 54 && x <= 73);
  };
  for (int x = 0; x < 80; ++x) EXPECT_EQ(r.attr(x, 24), in_field(x) ? 0x1F : 0x1A) << x;
  EXPECT_EQ(r.con().attribute(), 0x1F);
  // The cursor counts from 1 and the cells from 0: column 75 is x 74, right after the last text,
  // and row 25 is y 24.
  EXPECT_EQ(r.con().cursor_column(), 75);
  EXPECT_EQ(r.con().cursor_row(), 25);
}

TEST(LevelStart, LevelTenStopsAfterTheStatusLine) {
  platform::script::ScriptHost host({});
  platform::Console con(host);
  game::State s;
  s.lev = 10;
  s.life = 2;
  s.score = 1234;
  s.dlin = 77;  // the snake is not reset
  // Called directly, without a replay, so the state it leaves can be read. The quota and status
  // line are set before it returns, but no walls are drawn.
  EXPECT_EQ(game::level_start(con, s), game::LevelStartEnd::kVictory);
  EXPECT_EQ(s.krab, 28);
  EXPECT_EQ(s.dlin, 77);
  std::string row;
  for (int x = 54; x < 74; ++x) row += static_cast<char>(con.cells().char_at(x, 24));
  EXPECT_EQ(row, cp866("Асталась сьезть - 28"));
  row.clear();
  // A two-digit level makes this text 12 characters long, one more than on level 1.
  for (int x = 5; x < 17; ++x) row += static_cast<char>(con.cells().char_at(x, 24));
  EXPECT_EQ(row, cp866("Уравинь - 10"));
  int drawn = 0;
  for (int y = 1; y <= 22; ++y)
    for (int x = 1; x <= 78; ++x) drawn += con.cells().char_at(x, y) != 0x20;
  EXPECT_EQ(drawn, 0);
  EXPECT_TRUE(host.tones().empty());  // no gate, no jingle
}

TEST(StartGate, OrdinaryKeysAreSwallowedUntilAnExtendedKey) {
  const Replay held(std::string(kAnswers) + "0 a 5 esc enter space tab ctrl-c backspace\n");
  EXPECT_EQ(held.end(), "blocked");
  // 264 is the first note of the jingle that follows the gate, so its absence shows the gate
  // stayed shut.
  EXPECT_EQ(held.sounds_at(264), 0);

  const Replay opened(std::string(kAnswers) + "0 a esc\n5000 f1\n");
  EXPECT_EQ(opened.sounds_at(264), 1);
  // Tones 0 to 3 sound before the gate, which makes index 4 the first note of the jingle.
  EXPECT_EQ(opened.tones()[4],
            (platform::script::ToneCall{5000, 264, true}));  // at once, on the F1
}

TEST(StartGate, AnyExtendedKeyOpensItAndTheSnakeSetsOffToTheRight) {
  // The extended flag opens the gate, not the code: 27 as an ordinary key is Escape and is
  // swallowed, while ext:27 works. The arrows do not steer here, so even left sends the head from
  // column 20 to 21.
  for (const char* key : {"right", "left", "up", "down", "f1", "ext:27", "ext:0", "del"}) {
    // These starting values all differ from the expected ones, so a run that never reaches a first
    // tick fails.
    int head_x = 0, head_y = 0;
    bool head_wide = true;
    const Replay r(std::string(kAnswers) + "0 " + key + "\n", 0, [&](const Tick& t) {
      if (t.number != 1) return;
      head_x = t.s.column(0), head_y = t.s.row(0), head_wide = t.s.wide(0);
    });
    EXPECT_EQ(head_x, 21) << key;
    EXPECT_EQ(head_y, 21) << key;
    EXPECT_FALSE(head_wide) << key;
  }
}

TEST(StartGate, KeysTypedDuringTheJingleWaitForTheFirstTick) {
  // The jingle runs from 300 to 1100 ms; the up arrow comes in the middle of it.
  std::vector<std::uint8_t> row20;
  const Replay r(std::string(kAnswers) + "0 right\n700 up\n", 0, [&](const Tick& t) {
    if (t.number == 1)
      for (int x = 18; x <= 21; ++x) row20.push_back(t.ch(x, 20));
  });
  // The up key waited and was used at the first tick, so the head is on row 20, two cells wide at
  // columns 19 and 20. Had the key been lost, the head would have moved right along row 21
  // instead.
  EXPECT_EQ(row20, (std::vector<std::uint8_t>{0x20, 0xF9, 0xF9, 0x20}));
  const auto& jingle = r.tones();
  // Guards the fixed indexes below. The four notes start 200 ms apart from 300, and the sound
  // stops at 1100.
  ASSERT_GE(jingle.size(), 9u);
  EXPECT_EQ(jingle[4], (platform::script::ToneCall{300, 264, true}));
  EXPECT_EQ(jingle[5], (platform::script::ToneCall{500, 336, true}));
  EXPECT_EQ(jingle[6], (platform::script::ToneCall{700, 394, true}));
  EXPECT_EQ(jingle[7], (platform::script::ToneCall{900, 528, true}));
  EXPECT_EQ(jingle[8], (platform::script::ToneCall{1100, 0, false}));
}

TEST(LevelStart, ARestartShowsFewerLivesTheSameScoreAndTheFullQuota) {
  // Overwritten on each tick, so it ends up with the score of the last tick before the replay
  // stops.
  std::int16_t score_before_crash = -1;
  // Run right into the frame, then start again: blocked at the restarted level's gate.
  const Replay r(std::string(kAnswers) + "0 right\n100000 x\n", 0,
                 [&](const Tick& t) { score_before_crash = t.s.score; });
  // An ordinary key cannot open a gate, so the x leaves the replay waiting at the restarted level.
  EXPECT_EQ(r.end(), "blocked");
  EXPECT_EQ(r.bytes(22, 24, 10), cp866("Жысней - 2"));
  char score[32];
  std::snprintf(score, sizeof score, "Ачки - %d", score_before_crash);
  // The length counts screen cells, one per character in code page 866: 7 for the label and its
  // dash, then one or two digits.
  EXPECT_EQ(r.bytes(39, 24, 7 + (score_before_crash > 9 ? 2 : 1)), cp866(score));
  EXPECT_EQ(r.bytes(54, 24, 20), cp866("Асталась сьезть - 10"));
  EXPECT_EQ(r.count('#'), 0);  // the crash marks are cleared away
}

}  // namespace
