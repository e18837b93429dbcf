// The English gloss of a screen, read from the cells of replayed games: each screen the game
// shows has its texts glossed in the screen's order, and the gloss is the same however the
// screen was reached.
#include "replay/gloss.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "test_support/replay_fixture.h"

namespace {

std::string file(const std::string& name) {
  std::ifstream in(std::string(ZMYRK_PICTURES) + "/" + name);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(Gloss, EachScreenOfAGameSaysWhatItsTextsSay) {
  struct Case {
    const char* what;
    std::string script;
    std::string want;  // "" : anything with the `has` part
    std::string has;
  };
  const Case cases[] = {
      {"the title", "",
       "*ZMYRK*  Dear n00b! Buzya Tyrkin made this kick-ass game 4 ya  RIP \"MIKROSHA\"...", ""},
      {"the first prompt", "0 a\n", "Difficultee (1-9)? Hit a digit: big = fat snake", ""},
      {"a wrong answer changes nothing", "0 a x 0\n",
       "Difficultee (1-9)? Hit a digit: big = fat snake", ""},
      {"the second prompt", "0 a 4\n",
       "Difficultee (1-9)? Hit a digit: big = fat snake  Sped (1-9)? 9 is nuts", ""},
      {"a level's start", "0 a 4 4\n", "Levul 1  Lifez 3  Pointz 0  Still 2 eat: 10", ""},
      {"a crash", file("crash.keys"), "", "SPLAT! Any key...  Levul "},
      {"the game over", file("game-over.keys"), "", "GAME OVER, DAMMIT!  U snagged "},
      {"the victory", file("victory.keys"), "", "U WON, DUDE !!!  U snagged "},
  };
  for (const Case& c : cases) {
    const test_support::Replay run(c.script);
    const std::string got = replay::gloss(run.con().cells());
    if (!c.want.empty()) {
      EXPECT_EQ(got, c.want) << c.what;
    }
    if (!c.has.empty()) {
      EXPECT_NE(got.find(c.has), std::string::npos) << c.what << ": " << got;
    }
  }
}

TEST(Gloss, NumbersAreReadFromTheScreen) {
  const test_support::Replay run(file("game-over.keys"));
  const std::string got = replay::gloss(run.con().cells());
  // The score as the box prints it (right-aligned in four columns), the same as the status
  // line's, and the lives field under it still at 0.
  const std::size_t at = got.find("U snagged ");
  ASSERT_NE(at, std::string::npos) << got;
  const std::string score = got.substr(at + 10, got.find(' ', at + 10) - at - 10);
  EXPECT_GT(std::stoi(score), 0) << got;
  EXPECT_NE(got.find("Pointz " + score), std::string::npos) << got;
  EXPECT_NE(got.find("Lifez 0"), std::string::npos) << got;
}

TEST(Gloss, EveryTextOfTheTableIsGlossedWhereverItStands) {
  for (const replay::GlossEntry& entry : replay::gloss_table()) {
    if (entry.shown.find('%') != std::string_view::npos) continue;  // numbered: above
    screen::Buffer cells{};
    for (auto i = 0u; i < cells.bytes.size(); i += 2) cells.bytes[i] = ' ';
    for (std::size_t i = 0; i < entry.shown.size(); ++i)
      cells.set(static_cast<int>(3 + i), 7, static_cast<std::uint8_t>(entry.shown[i]),
                entry.shown == "#" ? 0x6C : 0x07);
    EXPECT_EQ(replay::gloss(cells), entry.english) << entry.english;
  }
}

TEST(Gloss, TheScreenInWordsAsItShowsThem) {
  const test_support::Replay over(file("game-over.keys"));
  const replay::ScreenWords w = replay::words(over.con().cells());
  EXPECT_EQ(w.gloss, replay::gloss(over.con().cells()));
  EXPECT_EQ(w.said.rfind("ИГРА БЛЯ АКОНЧИНА. ТЫ ПАТИНУЛ ", 0), 0u) << w.said;
  EXPECT_NE(w.said.find(". Жысней - 0. "), std::string::npos) << w.said;
  EXPECT_EQ(replay::words(test_support::Replay("").con().cells()).said,
            "*ЗМЫРК*. Дарагой падонак! Эту заебатильскуйу игру для тибя сабрал Бузя Тыркин. "
            "Добрай памяти \"МИКРОШИ\" пасвящяецца...");
}

TEST(Gloss, TheLastLevelSaysTheNextScreenFlashes) {
  EXPECT_FALSE(replay::flashes_next(test_support::Replay("0 a 4 4\n").con().cells()));
  screen::Buffer cells = test_support::Replay("0 a 4 4\n").con().cells();
  cells.set(15, 24, '9', cells.attr_at(15, 24));  // "Уравинь - 9" as level 9 starts
  EXPECT_TRUE(replay::flashes_next(cells));
  cells.set(16, 24, '0', cells.attr_at(15, 24));  // 90 is no level, nor is the victory's 10
  EXPECT_FALSE(replay::flashes_next(cells));
}

}  // namespace
