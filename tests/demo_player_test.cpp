// A demo's player: its moments and speeds as the command line writes them, its bar, and a demo
// opened paused, sought on and back, standing each time on the screen its replay shows at that
// moment of its clock.
#include "platform/live/demo_player.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "game/game.h"
#include "platform/pc_keys.h"
#include "platform/script/recording_text.h"
#include "replay/replay.h"

namespace {

namespace live = platform::live;
namespace pc = platform::pc;
using platform::Key;

TEST(DemoPlayer, MomentsAndSpeedsAsTheCommandLineWritesThem) {
  const struct {
    const char* text;
    std::optional<std::uint64_t> ms;
  } moments[] = {
      {"0:30", 30'000},        {"1:02.5", 62'500},
      {"0:00.007", 7},         {"90", 90'000},
      {"1:00:00", 3'600'000},  {"12:05.25", 725'250},
      {"", std::nullopt},      {":30", std::nullopt},
      {"0:60", std::nullopt},  {"1:2:3:4", std::nullopt},
      {"-1", std::nullopt},    {"0:3x", std::nullopt},
      {"0:30.", std::nullopt}, {"0:30.1234", std::nullopt},
      {"0:030", std::nullopt},
  };
  for (const auto& m : moments) EXPECT_EQ(live::parse_moment(m.text), m.ms) << m.text;

  const struct {
    const char* text;
    std::optional<double> speed;
  } speeds[] = {
      {"2", 2},
      {"0.25", 0.25},
      {"16", 16},
      {"1.5", 1.5},
      {"0.2", std::nullopt},
      {"17", std::nullopt},
      {"", std::nullopt},
      {".5", std::nullopt},
      {"1e1", std::nullopt},
      {"-1", std::nullopt},
  };
  for (const auto& s : speeds) EXPECT_EQ(live::parse_speed(s.text), s.speed) << s.text;
}

TEST(DemoPlayer, TheBarSaysWhereTheDemoStandsInEightyColumns) {
  const std::string playing = live::player_bar(false, 61'999, 182'562, 1);
  EXPECT_EQ(playing.substr(0, 12), "\x10 1:01/3:02 ") << playing;
  EXPECT_NE(playing.find("1x"), std::string::npos) << playing;
  const std::string paused = live::player_bar(true, 3'599'000, 3'599'999, 0.25);
  EXPECT_EQ(paused.substr(0, 15), "\xFE 59:59/59:59 0") << paused;
  EXPECT_LE(paused.size(), 80u) << paused;
}

// The terminal takes the player's locale: a German one writes 0,5 for a half, which the bar must
// not, as --speed reads only 0.5. A locale made for the test, where the system can make one.
TEST(DemoPlayer, TheBarWritesItsSpeedTheSameInEveryLocale) {
  const std::string dir = ::testing::TempDir() + "zmyrk-locale-" + std::to_string(::getpid());
  const std::string made =
      "mkdir -p " + dir + " && localedef -i de_DE -f UTF-8 " + dir + "/de_DE.UTF-8 >/dev/null 2>&1";
  if (std::system(made.c_str()) != 0) GTEST_SKIP() << "localedef cannot make de_DE.UTF-8";
  ::setenv("LOCPATH", dir.c_str(), 1);
  const bool german = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  const std::string bar = live::player_bar(false, 0, 1000, 0.5);
  std::setlocale(LC_NUMERIC, "C");
  ::unsetenv("LOCPATH");
  std::system(("rm -rf " + dir).c_str());
  ASSERT_TRUE(german);
  EXPECT_NE(bar.find(" 0.5x "), std::string::npos) << bar;
}

// The front end's display: the last screen drawn.
class LastScreen final : public live::Display {
 public:
  void present(const platform::ScreenView& view) override { cells = view.cells; }
  screen::Buffer cells{};
};

// A keyboard that types its next keys whenever the player stands paused (it waits with no
// deadline), and the screen on the display then.
class PausedTyping final : public live::KeySource {
 public:
  PausedTyping(std::vector<std::vector<Key>> batches, const LastScreen& display)
      : batches_(std::move(batches)), display_(display) {}
  void take(std::uint64_t, std::vector<Key>& out) override {
    if (!ready_ || next_ >= batches_.size()) return;
    ready_ = false;
    seen.push_back(display_.cells);
    out.insert(out.end(), batches_[next_].begin(), batches_[next_].end());
    ++next_;
  }
  void wait(std::uint64_t deadline_ns) override {
    if (deadline_ns == live::kNoDeadline) ready_ = true;
  }
  std::vector<screen::Buffer> seen;  // the screen as each batch was typed

 private:
  std::vector<std::vector<Key>> batches_;
  const LastScreen& display_;
  std::size_t next_ = 0;
  bool ready_ = false;
};

// The replay's screen at a moment: the last present at a clock value up to it.
screen::Buffer replay_at(const std::vector<platform::script::ScriptedKey>& keys,
                         std::uint64_t at_ms) {
  auto result = replay::prepare(keys, 0);
  screen::Buffer shown{};
  result.host->on_present = [&](const platform::ScreenView&) {
    if (result.host->clock_ms() <= at_ms) shown = result.console->cells();
  };
  replay::play(result);
  return shown;
}

TEST(DemoPlayer, APausedDemoSoughtOnAndBackShowsTheReplaysScreenOfEachMoment) {
  std::ifstream file(ZMYRK_DEMO);
  std::stringstream text;
  text << file.rdbuf();
  platform::script::Recording recording;
  std::string error;
  ASSERT_TRUE(platform::script::parse_recording(text.str(), recording, error)) << error;
  const auto keys = recording.keys;
  const std::uint64_t length = replay::run(keys, 0).host->clock_ms();

  LastScreen display;
  // Right 5 s on, Left twice 10 s back (a new run), Page Down a minute on, Home, then Escape.
  PausedTyping keyboard(
      {{pc::kRight}, {pc::kLeft, pc::kLeft}, {pc::kPageDown}, {pc::kHome}, {pc::kEscape}}, display);
  live::Strip strip;
  live::DemoPlayer player(
      {.keys = keys, .start_seconds = 0, .length_ms = length, .paused_at_ms = 30'000},
      {.display = display, .keyboard = keyboard, .strip = &strip});
  const auto end = player.play([](platform::Console& con) { return game::run_to_end(con); });
  EXPECT_EQ(end, platform::EndReason::kExit);
  EXPECT_TRUE(player.stopped());
  ASSERT_EQ(keyboard.seen.size(), 5u);
  const std::uint64_t moments[] = {30'000, 35'000, 25'000, 85'000, 0};
  for (std::size_t i = 0; i < 5; ++i)
    EXPECT_TRUE(keyboard.seen[i].bytes == replay_at(keys, moments[i]).bytes)
        << "at " << moments[i] << " ms";
  EXPECT_EQ(strip.text(live::StripLine::kPlayer), "") << "the bar outlived the demo";
}

}  // namespace
