// Every live game kept: each run's keys recorded into the games folder, one file per run named
// by its local start time, the newest kKeptGames kept.
//
//   $XDG_STATE_HOME/zmyrk/games/2026-12-25_13-09-47.keys    (~/.local/state when it is unset)
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/live/recording.h"

namespace platform::live {

inline constexpr std::size_t kKeptGames = 50;
// What names the newest kept game where a program wants a recording.
inline constexpr std::string_view kLastGame = "last";

// The games folder from the environment: $XDG_STATE_HOME/zmyrk/games when that is an absolute
// path, else $HOME/.local/state/zmyrk/games; empty with a reason when there is no home either.
std::string games_folder(std::string& why_not);

// "2026-12-25_13-09-47.keys" for a start second, in local time.
std::string kept_game_name(std::uint32_t start_seconds);

// The kept games in a folder, oldest first: the regular files (never what a link points to)
// named as kept_game_name makes them, or with "_2", "_3"... before ".keys" for a second game
// started within the same second.
std::vector<std::string> kept_games(const std::string& folder);

// This run's game, kept in a folder (games_folder() for the player's).
class KeptGame {
 public:
  // Makes the folder (and its parents) as it is needed, creates this run's file in it, never
  // over another, and removes the oldest games past kKeptGames, this one counted. When nothing
  // can be kept the game plays all the same: recorder() is null and finish() says why.
  KeptGame(const std::string& folder, std::uint32_t start_seconds, std::string_view made_by);
  // What the live core tells the keys to, or null.
  KeyRecorder* recorder() { return recorder_.get(); }
  // The path of this run's file (empty when there is none).
  const std::string& path() const { return path_; }
  // After the game: empty when it was kept, or one line saying why nothing was. A file that a
  // write failed on is removed, so what stays is always a whole game.
  std::string finish();

 private:
  std::unique_ptr<FileRecorder> recorder_;
  std::string path_;
  std::string why_not_;
};

// The path of the newest kept game, or nothing with a reason.
std::optional<std::string> last_kept_game(std::string& why_not);

}  // namespace platform::live
