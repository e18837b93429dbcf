// Every live game kept: each run's keys recorded into the games folder (platform/cli/
// games_folder.h), one file per run named by its local start time, the newest cli::kKeptGames kept.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/cli/games_folder.h"
#include "platform/live/recording.h"

namespace platform::live {

// This run's game, kept in a folder (games_folder() for the player's).
class KeptGame {
 public:
  // Makes the folder (and its parents) as it is needed, creates this run's file in it, named for
  // started_at (when it is played; start_seconds is the second its replay starts from) and never
  // over another, and removes the oldest games past cli::kKeptGames, this one counted and never
  // removed. When nothing can be kept the game plays all the same: recorder() is null and
  // finish() says why.
  KeptGame(const std::string& folder, std::uint32_t start_seconds, std::int64_t started_at,
           std::string_view made_by);
  // What the live core tells the keys to, or null.
  KeyRecorder* recorder() { return recorder_.get(); }
  // The path of this run's file (empty when there is none).
  const std::string& path() const { return path_; }
  // After the game: empty when it was kept whole, or one line for the player: "nothing was kept
  // of this game: why", or where a failed write (a full disk) cut it (FileRecorder::failure).
  std::string finish();

 private:
  std::unique_ptr<FileRecorder> recorder_;
  std::string path_;
  std::string why_not_;
};

}  // namespace platform::live
