// Every game kept: the games folder from the environment, the names, their order, the newest 50,
// and a folder that cannot be used. Each test works in a folder of its own under the test's
// temporary one.
#include "platform/live/kept_games.h"

#include <fcntl.h>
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

// Only regular files named as a game is named are games; a second game in the same second gets
// "_2", and "_10" comes after "_9".
TEST_F(KeptGames, GamesAreNamedByTheirStartInLocalTime) {
  EXPECT_EQ(platform::cli::kept_game_name(kChristmas), "2026-12-25_13-09-47.keys");
  EXPECT_EQ(platform::cli::kept_game_name(kChristmas, 12), "2026-12-25_13-09-47_12.keys");
  fs::create_directories(folder_ / "2026-01-01_00-00-00.keys");  // a folder
  for (const char* other : {"2026-12-25_13-09-47.keys~", "2026-12-25_13-09-47_1.keys",
                            "2026-12-25_13-09-47_02.keys", "2026-12-25_13-09-47_.keys",
                            "2026-12-25 13-09-47.keys", "2026-12-2x_13-09-47.keys", "notes.txt"})
    touch(other);
  fs::create_symlink("/etc/hostname", folder_ / "2026-01-02_00-00-00.keys");
  // Played in the same second, as their stamps say: by their number.
  for (const char* game :
       {"2026-12-25_13-09-47_10.keys", "2026-12-25_13-09-47_9.keys", "2026-12-25_13-09-47.keys"})
    std::ofstream(folder_ / game) << "# started at 2026-12-25T13:09:47Z\n0 space\n";
  EXPECT_EQ(platform::cli::kept_games(folder()),
            (std::vector<std::string>{"2026-12-25_13-09-47.keys", "2026-12-25_13-09-47_9.keys",
                                      "2026-12-25_13-09-47_10.keys"}));

  // The folder is made as needed; a game in the same second is never written over.
  const fs::path deeper = folder_ / "a" / "b";
  KeptGame first(deeper.string(), 7, kChristmas, "zmyrk 9.9 in a test");
  KeptGame second(deeper.string(), 7, kChristmas, "zmyrk 9.9 in a test");
  EXPECT_EQ(first.path(), (deeper / "2026-12-25_13-09-47.keys").string());
  EXPECT_EQ(second.path(), (deeper / "2026-12-25_13-09-47_2.keys").string());
  EXPECT_EQ(first.finish(), "");
  EXPECT_EQ(second.finish(), "");
  std::ifstream in(first.path());
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "# zmyrk-replay --time 7 " + first.path()) << "it replays from its own second";
}

// The order is when the games were played, never their names: a stamp in the header, else the
// file's last change. A change of time zone between games, or a name from the future, moves
// nothing.
TEST_F(KeptGames, TheOrderIsWhenTheyWerePlayed) {
  const fs::path games = folder_ / "zmyrk" / "games";
  fs::create_directories(games);
  ::setenv("TZ", "XST-2", 1);  // two hours east
  ::tzset();
  KeptGame east(games.string(), 1, kChristmas, "zmyrk");
  ::setenv("TZ", "YST5", 1);  // five hours west
  ::tzset();
  KeptGame west(games.string(), 2, kChristmas + 60, "zmyrk");
  EXPECT_EQ(east.path(), (games / "2026-12-25_15-09-47.keys").string());
  EXPECT_EQ(west.path(), (games / "2026-12-25_08-10-47.keys").string());
  EXPECT_EQ(east.finish(), "");
  EXPECT_EQ(west.finish(), "");
  // A recording from before the stamp, and one named for 2100, changed before either game.
  for (const char* old : {"2026-12-25_23-00-00.keys", "2100-01-01_00-00-00.keys"}) {
    std::ofstream(games / old) << "# zmyrk-replay --time 1 x\n0 space\n";
    const timespec changed[2] = {{kChristmas - 3600, 0}, {kChristmas - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (games / old).c_str(), changed, 0), 0);
  }
  EXPECT_EQ(platform::cli::kept_games(games.string()),
            (std::vector<std::string>{"2026-12-25_23-00-00.keys", "2100-01-01_00-00-00.keys",
                                      "2026-12-25_15-09-47.keys", "2026-12-25_08-10-47.keys"}));
  std::string why;
  ::setenv("XDG_STATE_HOME", folder().c_str(), 1);
  EXPECT_EQ(platform::cli::last_kept_game(why), west.path());
  ::unsetenv("XDG_STATE_HOME");
}

// A new game leaves the newest 50, itself counted and never removed, even when every other one
// says it is newer; links, folders and other files are never touched, nor what a link points to.
TEST_F(KeptGames, TheNewestFiftyAreKeptAndTheGameNowIsOne) {
  fs::create_directories(folder_ / "outside");
  std::ofstream(folder_ / "outside" / "2000-01-01_00-00-00.keys") << "mine\n";
  const fs::path games = folder_ / "zmyrk" / "games";
  fs::create_directories(games / "2000-01-01_00-00-01.keys");
  touch("zmyrk/games/readme.txt");
  fs::create_symlink(folder_ / "outside" / "2000-01-01_00-00-00.keys",
                     games / "2000-01-01_00-00-00.keys");
  // 50 named for 2100, played (their stamps say) on the 50 days before Christmas.
  for (int day = 1; day <= 50; ++day) {
    char name[40], stamp[32];
    std::snprintf(name, sizeof name, "2100-01-01_00-00-%02d.keys", day);
    const std::time_t t = kChristmas - (51 - day) * 86400;
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&t));
    std::ofstream(games / name) << "# started at " << stamp << "\n0 space\n";
  }
  KeptGame game(games.string(), 1, kChristmas, "zmyrk 9.9 in a test");
  ASSERT_EQ(game.finish(), "");
  auto kept = platform::cli::kept_games(games.string());
  ASSERT_EQ(kept.size(), platform::cli::kKeptGames);
  EXPECT_EQ(kept.front(), "2100-01-01_00-00-02.keys");  // the first day's is gone
  EXPECT_EQ(kept.back(), "2026-12-25_13-09-47.keys");
  for (const fs::path& other :
       {games / "readme.txt", games / "2000-01-01_00-00-00.keys",
        games / "2000-01-01_00-00-01.keys", folder_ / "outside" / "2000-01-01_00-00-00.keys"})
    EXPECT_TRUE(fs::exists(fs::symlink_status(other))) << other;

  // A game whose clock is wrong (stamped before all of them) is kept all the same.
  KeptGame early(games.string(), 1, kChristmas - 100 * 86400, "zmyrk");
  ASSERT_EQ(early.finish(), "");
  kept = platform::cli::kept_games(games.string());
  ASSERT_EQ(kept.size(), platform::cli::kKeptGames);
  EXPECT_EQ(kept.front(), "2026-09-16_13-09-47.keys");
  EXPECT_EQ(kept[1], "2100-01-01_00-00-03.keys");

  // "last" is the newest; where there are none, or no folder, it says why.
  std::string why;
  ::setenv("XDG_STATE_HOME", folder().c_str(), 1);
  EXPECT_EQ(platform::cli::last_kept_game(why), (games / "2026-12-25_13-09-47.keys").string());
  const struct {
    fs::path state;
    std::string says;
  } kNone[] = {
      {folder_ / "outside", "no game has been kept in " + folder() + "/outside/zmyrk/games yet"},
      {games / "readme.txt", "there is no games folder " + folder() +
                                 "/zmyrk/games/readme.txt/zmyrk/games: Not a directory"},
  };
  for (const auto& c : kNone) {
    ::setenv("XDG_STATE_HOME", c.state.c_str(), 1);
    EXPECT_EQ(platform::cli::last_kept_game(why), std::nullopt) << c.state;
    EXPECT_EQ(why, c.says);
  }
  ::unsetenv("XDG_STATE_HOME");
}

// A folder that cannot be made or written keeps nothing and says why; the game goes on.
TEST_F(KeptGames, AFolderThatCannotBeUsedKeepsNothingAndSaysWhy) {
  fs::create_directories(folder_);
  touch("file");
  KeptGame blocked((folder_ / "file" / "games").string(), kChristmas, kChristmas, "zmyrk");
  EXPECT_EQ(blocked.recorder(), nullptr);
  EXPECT_EQ(blocked.finish(), "nothing was kept of this game: cannot make " + folder() +
                                  "/file/games: Not a directory");

  if (::geteuid() == 0) return;  // root writes into a read-only folder all the same
  fs::create_directories(folder_ / "ro");
  fs::permissions(folder_ / "ro", fs::perms::owner_read | fs::perms::owner_exec);
  KeptGame read_only((folder_ / "ro").string(), kChristmas, kChristmas, "zmyrk");
  EXPECT_EQ(read_only.recorder(), nullptr);
  EXPECT_EQ(read_only.finish(), "nothing was kept of this game: cannot create " + folder() +
                                    "/ro/2026-12-25_13-09-47.keys: Permission denied");
}

}  // namespace
