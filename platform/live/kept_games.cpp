#include "platform/live/kept_games.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform::live {
namespace {

// mkdir -p, the folders it makes private to the player.
bool make_folders(const std::string& folder, std::string& why_not) {
  // The search starts at 1 to skip a leading slash: "/a/b" makes "/a", then, with slash at npos,
  // the whole "/a/b".
  for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      // A folder that is there already may still answer otherwise (a read-only file system).
      const int error = errno;
      struct stat st {};
      if (::stat(part.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        why_not = "cannot make " + part + ": " + std::strerror(error);
        return false;
      }
    }
    if (slash == std::string::npos) break;
  }
  // EEXIST is accepted above even when a plain file has the name, so the final path is checked
  // once more.
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) {
    why_not = "cannot make " + folder + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    why_not = folder + " is not a folder";
    return false;
  }
  return true;
}

// With lstat a dangling link counts as existing too, so its name is passed over.
bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Removes the oldest kept games past cli::kKeptGames, this run's game (named `now`) counted but
// never removed: regular files only, each by its name inside the folder, so a link is never
// followed out of it.
void prune(const std::string& folder, const std::string& now) {
  std::vector<std::string> games = cli::kept_games(folder);
  if (games.size() <= cli::kKeptGames) return;
  const std::size_t excess = games.size() - cli::kKeptGames;
  std::erase(games, now);
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  for (std::size_t i = 0; i < excess && i < games.size(); ++i) {
    struct stat st {};
    if (::fstatat(dir, games[i].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      ::unlinkat(dir, games[i].c_str(), 0);
  }
  ::close(dir);
}

}  // namespace

KeptGame::KeptGame(const std::string& folder, std::uint32_t start_seconds, std::int64_t started_at,
                   std::string_view made_by) {
  if (!make_folders(folder, why_not_)) return;
  for (int n = 1; n <= cli::kMostInOneSecond; ++n) {
    const std::string name = cli::kept_game_name(static_cast<std::uint32_t>(started_at), n);
    const std::string path = folder + "/" + name;
    if (exists(path)) continue;
    recorder_ =
        FileRecorder::create(path, start_seconds, started_at, made_by, why_not_, "the kept game");
    if (!recorder_ && exists(path)) continue;  // another game took the name meanwhile
    if (!recorder_) return;
    why_not_.clear();
    path_ = path;
    prune(folder, name);
    return;
  }
  why_not_ = folder + " already holds " + std::to_string(cli::kMostInOneSecond) +
             " games started in this second";
}

std::string KeptGame::finish() {
  if (recorder_) {
    recorder_->finish();
    if (!recorder_->kept()) path_.clear();
    if (!recorder_->failure().empty()) why_not_ = recorder_->failure();
  } else if (!why_not_.empty()) {
    why_not_ = "nothing was kept of this game: " + why_not_;
  }
  recorder_.reset();
  return why_not_;
}

}  // namespace platform::live
