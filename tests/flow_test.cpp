// The game flow from the first screen: intro, prompts, seeding, the ways out, the game over.
#include <gtest/gtest.h>

#include "test_support/replay_fixture.h"

namespace {

using test_support::cp866;
using test_support::Replay;

// Answers the intro and both prompts at once, then opens the start gate.
constexpr const char* kToFirstTick = "0 a 1 1 right\n";

std::string row_bytes(const Replay& r, int y, int x = 0, int n = 80) {
  return r.bytes(x, y, n);
}

TEST(Flow, IntroScreenWaitsForOneKey) {
  const Replay r("");
  EXPECT_EQ(r.end(), "blocked");
  EXPECT_EQ(row_bytes(r, 0, 0, 8), cp866("*ЗМЫРК* "));
  EXPECT_EQ(row_bytes(r, 1, 0, 69),
            cp866("Дарагой падонак! Эту заебатильскуйу игру для тибя сабрал Бузя Тыркин "));
  EXPECT_EQ(row_bytes(r, 2, 0, 39), cp866("Добрай памяти \"МИКРОШИ\" пасвящяецца... "));
  for (int y = 0; y < 25; ++y)
    for (int x = 0; x < 80; ++x) ASSERT_EQ(r.attr(x, y), 0x0A) << x << "," << y;
  EXPECT_EQ(r.count(0x20), 2000 - (7 + 68 + 38) + 12);  // the twelve blanks inside the texts
  EXPECT_EQ(r.con().cursor_column(), 39);
  EXPECT_EQ(r.con().cursor_row(), 3);
  EXPECT_FALSE(r.con().cursor_visible());
  EXPECT_TRUE(r.tones().empty());
  EXPECT_EQ(r.clock(), 0u);
}

TEST(Flow, PromptsBeepBeforeEveryReadAndTakeOnlyDigitsOneToNine) {
  // Rejected: 0, a letter, Enter, Escape, Ctrl+C, both codes of an arrow, a code that is a digit
  // only modulo 256 in a wider type.
  const Replay r("0 a 0 z enter esc ctrl-c up code:200 code:58 code:47 5\n");
  EXPECT_EQ(r.end(), "blocked");
  EXPECT_EQ(r.sounds_at(480), 12);  // eleven at the difficulty prompt, one at the speed prompt
  ASSERT_EQ(r.tones().size(), 24u);
  for (std::size_t k = 0; k < r.tones().size(); k += 2) {
    EXPECT_EQ(r.tones()[k], (platform::script::ToneCall{75 * k, 480, true}));
    EXPECT_EQ(r.tones()[k + 1], (platform::script::ToneCall{75 * k + 150, 0, false}));
  }
  EXPECT_EQ(row_bytes(r, 9, 29, 18), cp866("Сложнасть (1-9) ? "));
  EXPECT_EQ(row_bytes(r, 11, 29, 18), cp866("Скорасть  (1-9) ? "));
  EXPECT_EQ(row_bytes(r, 0, 0, 8), "        ");  // the intro is gone
  EXPECT_EQ(r.attr(0, 0), 0x0B);
  EXPECT_EQ(r.attr(29, 9), 0x0B);
  EXPECT_EQ(r.con().cursor_column(), 47);
  EXPECT_EQ(r.con().cursor_row(), 12);
}

TEST(Flow, AnExtendedKeyAtTheIntroLeavesItsSecondCodeForThePrompt) {
  const Replay r("0 up\n");
  EXPECT_EQ(r.sounds_at(480), 2);  // 72 is rejected with a beep before the prompt waits
}

TEST(Flow, EveryDigitIsTakenAtOnce) {
  for (char d = '1'; d <= '9'; ++d) {
    const Replay r(std::string("0 a ") + d + " " + d + "\n");
    EXPECT_EQ(r.sounds_at(480), 2) << d;
    EXPECT_EQ(r.ch(5, 24), 0x93) << d;  // the level screen's status line: "У"
  }
}

TEST(Flow, TheGeneratorIsSeededWithTheLowSixteenBitsOfTheClockAtTheSpeedAnswer) {
  const struct {
    std::int32_t seconds;
    const char* script;
    std::uint32_t seed;
  } kCases[] = {
      {0, "0 a 1 1\n", 0},           {70000, "0 a 1 1\n", 4464}, {-1, "0 a 1 1\n", 65535},
      {0, "0 a 1\n2500 1\n", 2},  // the speed answer arrives in the third second
      {131072, "0 a 1\n999 1\n", 0},
  };
  for (const auto& c : kCases) {
    const Replay r(c.script, c.seconds);
    // Blocked at the start gate: the level start draws no random number.
    EXPECT_EQ(r.con().rand_state(), c.seed) << c.script << " at " << c.seconds;
  }
}

TEST(Flow, EscapeInPlayEndsTheProgramBeforeTheTickDrawsAnything) {
  const Replay r(std::string(kToFirstTick) + "0 esc\n");
  EXPECT_EQ(r.end(), "exit");
  // Two beeps, the jingle, then the exit's own 1 ms.
  EXPECT_EQ(r.clock(), 300u + 800u + 1u);
  EXPECT_EQ(r.count(0xDB) + r.count(0x3A) + r.count(0xF9), 0);
  EXPECT_EQ(r.tones().back(), (platform::script::ToneCall{1100, 0, false}));
}

TEST(Flow, CtrlCEndsPlayAtTheBreakCheckButIsAnOrdinaryKeyElsewhere) {
  const Replay in_play(std::string(kToFirstTick) + "0 ctrl-c\n");
  EXPECT_EQ(in_play.end(), "break");
  EXPECT_EQ(in_play.clock(), 1100u);

  // At a prompt it is rejected with a beep; at the start gate it is dropped.
  const Replay elsewhere("0 ctrl-c ctrl-c 1 1 ctrl-c right esc\n");
  EXPECT_EQ(elsewhere.end(), "exit");
  EXPECT_EQ(elsewhere.sounds_at(480), 3);
}

TEST(Flow, EscapeIsOrdinaryOutsidePlay) {
  // Intro wait, a prompt (rejected), the start gate (dropped): the game goes on each time.
  const Replay r("0 esc esc 1 1 esc esc right\n");
  EXPECT_EQ(r.end(), "blocked");
  EXPECT_EQ(r.sounds_at(264), 1);  // the jingle played: the gate opened on the arrow
}

// Four crashes in a row: the snake runs right into the frame each time. Keys arrive long after
// each crash so the play loop never sees them; an ordinary key ends each crash's key wait and an
// arrow opens the next gate.
std::string four_crashes() {
  return std::string(kToFirstTick) +
         "100000 x right\n"
         "200000 x right\n"
         "300000 x right\n"
         "400000 x\n";
}

TEST(Flow, TheFourthCrashEndsTheGameUnderTheBox) {
  std::int16_t score = -1;
  const Replay r(four_crashes(), 0, [&](const test_support::Tick& t) { score = t.s.score; });
  EXPECT_EQ(r.end(), "blocked");
  EXPECT_EQ(r.sounds_at(264), 4);  // four level starts
  EXPECT_EQ(row_bytes(r, 9, 28, 25), cp866("+-----------------------+"));
  EXPECT_EQ(row_bytes(r, 10, 28, 25), cp866("|   ИГРА БЛЯ АКОНЧИНА   |"));
  char line[64];
  std::snprintf(line, sizeof line, "| ТЫ ПАТИНУЛ %4d АЧКОФ |", score);
  EXPECT_EQ(row_bytes(r, 11, 28, 25), cp866(line));
  EXPECT_EQ(row_bytes(r, 12, 28, 25), cp866("+-----------------------+"));
  for (int y = 9; y <= 12; ++y)
    for (int x = 28; x <= 52; ++x) ASSERT_EQ(r.attr(x, y), 0x4E) << x << "," << y;
  EXPECT_EQ(r.attr(27, 9), 0x1A);  // the box is drawn over the playfield, not on a cleared screen
  // The status line is not rewritten after the last crash: it still shows no spare lives.
  EXPECT_EQ(row_bytes(r, 24, 22, 10), cp866("Жысней - 0"));
  EXPECT_GT(r.count('#'), 0);  // the crash marks stay around the box
}

TEST(Flow, AfterTheGameOverTwoKeysLeadBackToThePromptsWithoutTheIntro) {
  const Replay one_key(four_crashes() + "500000 y\n");
  EXPECT_EQ(one_key.end(), "blocked");
  EXPECT_EQ(one_key.sounds_at(480), 2);  // still under the box

  // One arrow supplies both key waits; the prompts come back and the clock seeds a new game.
  const Replay back(four_crashes() + "500000 down\n600000 3 4\n");
  EXPECT_EQ(back.end(), "blocked");
  EXPECT_EQ(back.sounds_at(480), 4);
  EXPECT_EQ(back.ch(1, 0), 0xCD);  // a new level screen
  EXPECT_EQ(back.bytes(5, 24, 11), cp866("Уравинь - 1"));
  EXPECT_EQ(back.bytes(22, 24, 10), cp866("Жысней - 3"));
  EXPECT_EQ(back.con().rand_state(), 600u);  // seeded again, from the clock in seconds
}

}  // namespace
