// Every game kept: the games folder from the environment, the names, the newest 50, and a folder
// that cannot be used. Each test works in a folder of its own under the test's temporary one.
#include "platform/live/kept_games.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::live::KeptGame;

constexpr std::uint32_t kChristmas = 1798204187;  // 2026-12-25 13:09:47 UTC

class KeptGames : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = fs::path(::testing::TempDir()) / (std::string("kept_") + info->name());
    fs::remove_all(folder_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(folder_ / "ro", fs::perms::owner_all, ignored);
    fs::remove_all(folder_, ignored);
  }
  void touch(const std::string& name) { std::ofstream(folder_ / name) << "0 space\n"; }
  std::string folder() const { return folder_.string(); }

  fs::path folder_;
};

TEST_F(KeptGames, TheFolderComesFromTheEnvironment) {
  const struct {
    const char* state;  // XDG_STATE_HOME, or null for unset
    const char* want;
  } kCases[] = {
      {"/var/st", "/var/st/zmyrk/games"},
      {nullptr, "/home/p/.local/state/zmyrk/games"},
      {"", "/home/p/.local/state/zmyrk/games"},
      {"rel/state", "/home/p/.local/state/zmyrk/games"},  // a relative one is ignored
  };
  ::setenv("HOME", "/home/p", 1);
  for (const auto& c : kCases) {
    if (c.state != nullptr)
      ::setenv("XDG_STATE_HOME", c.state, 1);
    else
      ::unsetenv("XDG_STATE_HOME");
    std::string why;
    EXPECT_EQ(platform::cli::games_folder(why), c.want) << (c.state ? c.state : "unset");
  }
  ::unsetenv("XDG_STATE_HOME");
}

// Only regular files named as a game is named are games, in the order they were started: a
// second game in the same second gets "_2", and "_10" comes after "_9".
TEST_F(KeptGames, GamesAreNamedByTheirStartAndListedInOrder) {
  EXPECT_EQ(platform::cli::kept_game_name(kChristmas), "2026-12-25_13-09-47.keys");
  fs::create_directories(folder_ / "2026-01-01_00-00-00.keys");  // a folder
  for (const char* other : {"2026-12-25_13-09-47.keys~", "2026-12-25_13-09-47_1.keys",
                            "2026-12-25_13-09-47_02.keys", "2026-12-25_13-09-47_.keys",
                            "2026-12-25 13-09-47.keys", "2026-12-2x_13-09-47.keys", "notes.txt"})
    touch(other);
  fs::create_symlink("/etc/hostname", folder_ / "2026-01-02_00-00-00.keys");
  for (const char* game : {"2026-12-25_13-09-47_10.keys", "2026-12-25_13-09-47_9.keys",
                           "2026-12-25_13-09-47.keys", "2025-06-30_23-59-59.keys"})
    touch(game);
  EXPECT_EQ(
      platform::cli::kept_games(folder()),
      (std::vector<std::string>{"2025-06-30_23-59-59.keys", "2026-12-25_13-09-47.keys",
                                "2026-12-25_13-09-47_9.keys", "2026-12-25_13-09-47_10.keys"}));

  // The folder is made as needed; a game in the same second is never written over.
  const fs::path deeper = folder_ / "a" / "b";
  KeptGame first(deeper.string(), kChristmas, "zmyrk 9.9 in a test");
  KeptGame second(deeper.string(), kChristmas, "zmyrk 9.9 in a test");
  EXPECT_EQ(first.path(), (deeper / "2026-12-25_13-09-47.keys").string());
  EXPECT_EQ(second.path(), (deeper / "2026-12-25_13-09-47_2.keys").string());
  EXPECT_EQ(first.finish(), "");
  EXPECT_EQ(second.finish(), "");
  std::ifstream in(first.path());
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "# zmyrk-replay --time 1798204187 " + first.path());
}

// A new game leaves the newest 50, itself counted; links, folders and other files are never
// touched, nor what a link points to.
TEST_F(KeptGames, TheNewestFiftyAreKept) {
  fs::create_directories(folder_ / "outside");
  std::ofstream(folder_ / "outside" / "2000-01-01_00-00-00.keys") << "mine\n";
  const fs::path games = folder_ / "zmyrk" / "games";
  fs::create_directories(games / "2000-01-01_00-00-01.keys");
  for (int day = 1; day <= 30; ++day)
    for (const int month : {10, 11}) {
      char name[40];
      std::snprintf(name, sizeof name, "zmyrk/games/2026-%02d-%02d_08-00-00.keys", month, day);
      touch(name);
    }
  touch("zmyrk/games/readme.txt");
  fs::create_symlink(folder_ / "outside" / "2000-01-01_00-00-00.keys",
                     games / "2000-01-01_00-00-00.keys");

  KeptGame game(games.string(), kChristmas, "zmyrk 9.9 in a test");
  ASSERT_EQ(game.finish(), "");
  const auto kept = platform::cli::kept_games(games.string());
  ASSERT_EQ(kept.size(), platform::cli::kKeptGames);
  EXPECT_EQ(kept.front(), "2026-10-12_08-00-00.keys");  // 11 of October's 30 are gone
  EXPECT_EQ(kept.back(), "2026-12-25_13-09-47.keys");
  for (const fs::path& other :
       {games / "readme.txt", games / "2000-01-01_00-00-00.keys",
        games / "2000-01-01_00-00-01.keys", folder_ / "outside" / "2000-01-01_00-00-00.keys"})
    EXPECT_TRUE(fs::exists(fs::symlink_status(other))) << other;

  // "last" is the newest.
  std::string why;
  ::setenv("XDG_STATE_HOME", folder().c_str(), 1);
  EXPECT_EQ(platform::cli::last_kept_game(why), (games / "2026-12-25_13-09-47.keys").string());
  ::setenv("XDG_STATE_HOME", (folder_ / "outside").c_str(), 1);
  EXPECT_EQ(platform::cli::last_kept_game(why), std::nullopt);
  EXPECT_EQ(why, "no game has been kept in " + folder() + "/outside/zmyrk/games yet");
  ::unsetenv("XDG_STATE_HOME");
}

// A folder that cannot be made or written keeps nothing and says why; the game goes on.
TEST_F(KeptGames, AFolderThatCannotBeUsedKeepsNothingAndSaysWhy) {
  fs::create_directories(folder_);
  touch("file");
  KeptGame blocked((folder_ / "file" / "games").string(), kChristmas, "zmyrk");
  EXPECT_EQ(blocked.recorder(), nullptr);
  EXPECT_EQ(blocked.finish(), "cannot make " + folder() + "/file/games: Not a directory");

  if (::geteuid() == 0) return;  // root writes into a read-only folder all the same
  fs::create_directories(folder_ / "ro");
  fs::permissions(folder_ / "ro", fs::perms::owner_read | fs::perms::owner_exec);
  KeptGame read_only((folder_ / "ro").string(), kChristmas, "zmyrk");
  EXPECT_EQ(read_only.recorder(), nullptr);
  EXPECT_EQ(read_only.finish(),
            "cannot create " + folder() + "/ro/2026-12-25_13-09-47.keys: Permission denied");
}

}  // namespace
