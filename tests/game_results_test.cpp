// Each game's result, as the driver tells it to the replay, against what the game itself shows
// and holds: the score in the end box, the level and lives of the status line, the last state
// seen after a tick, and the clock of the keys that began and ended it.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/script/recording_text.h"
#include "replay/replay.h"

namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::string corpus(const char* name) {
  return slurp(std::string(ZMYRK_SOURCE_DIR) + "/tests/corpus/games/" + name);
}

struct Played {
  replay::Result result;
  game::State last;  // after the last completed tick
};

Played play(const std::string& script) {
  platform::script::Recording rec;
  std::string error;
  EXPECT_TRUE(platform::script::parse_recording(script, rec, error)) << error;
  // The corpus's games say the second they were made for in a comment of their own.
  const std::size_t time = script.find("# replay-time: ");
  const int seconds = time == std::string::npos ? 0 : std::stoi(script.substr(time + 15));
  Played p{replay::prepare(std::move(rec.keys), seconds), {}};
  replay::play(p.result, [&](const game::State& s, platform::Console&) { p.last = s; });
  return p;
}

// The number that follows label on a screen row, as the game printed it.
int number_after(const platform::Console& con, int row, const std::string& label) {
  const std::string text = replay::screen_text(con);
  std::size_t at = 0;
  for (int r = 0; r < row; ++r) at = text.find('\n', at) + 1;
  const std::string line = text.substr(at, text.find('\n', at) - at);
  const std::size_t found = line.find(label);
  EXPECT_NE(found, std::string::npos) << line;
  return std::stoi(line.substr(found + label.size()));
}

constexpr const char* kBoxScore = "ТЫ ПАТИНУЛ";

TEST(GameResults, AGameOverAndAVictoryAreWhatTheirBoxesAndStatusLinesShow) {
  struct Case {
    const char* keys;
    game::GameEnd end;
    int difficulty, speed;
  };
  for (const Case& c : {Case{"game-over-d3-s7.keys", game::GameEnd::kGameOver, 3, 7},
                        Case{"victory-d5-s4.keys", game::GameEnd::kVictory, 5, 4}}) {
    SCOPED_TRACE(c.keys);
    const Played p = play(corpus(c.keys));
    ASSERT_EQ(p.result.games.size(), 1u);
    const replay::GameResult& g = p.result.games[0];
    const platform::Console& con = *p.result.console;
    EXPECT_EQ(g.end, c.end);
    EXPECT_EQ(g.difficulty, c.difficulty);
    EXPECT_EQ(g.speed, c.speed);
    EXPECT_EQ(g.score, number_after(con, 11, kBoxScore));
    EXPECT_EQ(g.level, c.end == game::GameEnd::kVictory ? 10 : p.last.lev);
    EXPECT_EQ(g.lives, c.end == game::GameEnd::kVictory ? p.last.life : 0);
    EXPECT_EQ(g.start_ms, 300u);  // the speed's answer is the script's first key line
    // The run's keys ran out at the box's key wait: the game ended where the run did.
    EXPECT_EQ(p.result.end, "blocked");
    EXPECT_EQ(g.end_ms, p.result.host->clock_ms());
  }
}

TEST(GameResults, ARunLeftOrCutShortEndsItsGameThereWithTheStateOfThatMoment) {
  const std::string wander = corpus("wander-d7-s2.keys");
  const std::string cut = wander.substr(0, wander.rfind("1151318 ctrl-c"));
  struct Case {
    std::string keys;
    const char* run_end;
    game::GameEnd end;
  };
  for (const Case& c : {Case{wander, "break", game::GameEnd::kQuit},
                        Case{cut, "blocked", game::GameEnd::kUnfinished},
                        Case{cut + "1151318 esc\n", "exit", game::GameEnd::kQuit}}) {
    SCOPED_TRACE(c.run_end);
    const Played p = play(c.keys);
    EXPECT_EQ(p.result.end, c.run_end);
    ASSERT_EQ(p.result.games.size(), 1u);
    const replay::GameResult& g = p.result.games[0];
    EXPECT_EQ(g.end, c.end);
    EXPECT_EQ(g.level, p.last.lev);
    EXPECT_EQ(g.score, p.last.score);
    EXPECT_EQ(g.lives, p.last.life);
    EXPECT_EQ(g.end_ms, p.result.host->clock_ms());
  }
}

TEST(GameResults, TwoGamesOfOneRunEachHaveTheirOwn) {
  // After the game over: its box's two key waits, the two answers, then Escape in play.
  const std::string keys = corpus("game-over-d3-s7.keys") +
                           "160000 x\n161000 y\n162000 9\n163000 1\n170000 right\n171000 esc\n";
  const Played p = play(keys);
  ASSERT_EQ(p.result.games.size(), 2u);
  const replay::GameResult& first = p.result.games[0];
  const replay::GameResult& second = p.result.games[1];
  EXPECT_EQ(first.end, game::GameEnd::kGameOver);
  EXPECT_LT(first.end_ms, 160000u);
  EXPECT_EQ(second.difficulty, 9);
  EXPECT_EQ(second.speed, 1);
  EXPECT_EQ(second.start_ms, 163000u);
  EXPECT_EQ(second.end, game::GameEnd::kQuit);
  EXPECT_EQ(second.level, 1);
  EXPECT_EQ(second.score, 0);
  EXPECT_EQ(second.lives, 3);
  EXPECT_EQ(second.end_ms, p.result.host->clock_ms());
  // The first is the run's best: a higher level.
  EXPECT_EQ(replay::best_game(p.result.games), &first);
}

TEST(GameResults, TheOrderOfMeritPutsAVictoryFirstThenLevelScoreAndTheShorterGame) {
  using E = game::GameEnd;
  const auto game = [](E end, int level, int score, std::uint64_t ms) {
    replay::GameResult g;
    g.end = end, g.level = level, g.score = score, g.start_ms = 100, g.end_ms = 100 + ms;
    return g;
  };
  struct Case {
    replay::GameResult better, worse;
  };
  for (const Case& c : {
           Case{game(E::kVictory, 10, 10, 9000), game(E::kQuit, 10, 900, 10)},
           Case{game(E::kGameOver, 5, 10, 9000), game(E::kUnfinished, 4, 900, 10)},
           Case{game(E::kQuit, 4, 200, 9000), game(E::kGameOver, 4, 100, 10)},
           Case{game(E::kGameOver, 4, 100, 10), game(E::kQuit, 4, 100, 11)},
       }) {
    EXPECT_TRUE(replay::before(c.better, c.worse));
    EXPECT_FALSE(replay::before(c.worse, c.better));
  }
  EXPECT_EQ(replay::result_line(game(E::kGameOver, 4, 123, 252345)),
            "difficulty 0, speed 0: level 4, 123 points, game over after 4:12.345");
  EXPECT_EQ(replay::best_game({}), nullptr);
}

}  // namespace
