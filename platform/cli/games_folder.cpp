#include "platform/cli/games_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <tuple>

#include "platform/script/recording_text.h"

namespace platform::cli {
namespace {

constexpr std::string_view kExtension = ".keys";
constexpr std::size_t kStampSize = 19;  // 2026-12-25_13-09-47

// The order of a kept game's name: its stamp, then its number in that second (the first is 1).
// Nothing for a name kept_game_name did not make.
std::optional<std::pair<std::string_view, unsigned>> kept_order(std::string_view name) {
  if (name.size() < kStampSize + kExtension.size() || !name.ends_with(kExtension))
    return std::nullopt;
  const std::string_view stamp = name.substr(0, kStampSize);
  for (std::size_t i = 0; i < kStampSize; ++i) {
    const char c = stamp[i];
    const bool ok = i == 4 || i == 7 || i == 13 || i == 16 ? c == '-'
                    : i == 10                              ? c == '_'
                                                           : c >= '0' && c <= '9';
    if (!ok) return std::nullopt;
  }
  std::string_view rest = name.substr(kStampSize, name.size() - kStampSize - kExtension.size());
  if (rest.empty()) return std::pair{stamp, 1u};
  if (rest.size() < 2 || rest[0] != '_' || rest[1] == '0') return std::nullopt;
  rest.remove_prefix(1);
  unsigned n = 0;
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), n);
  if (ec != std::errc{} || end != rest.data() + rest.size() || n < 2) return std::nullopt;
  return std::pair{stamp, n};
}

// What a kept game is ordered by: when it was played (its "# started at" line, else the file's
// last change), then its number among the games named for the same second.
struct Kept {
  std::string name;
  std::int64_t started_at = 0;
  std::int64_t changed_ns = 0;
  unsigned number = 1;
};

// The instant a kept game's file says it was played at: its header's stamp, read from its first
// bytes, or its modification time. The file is opened by its name inside the folder, never
// through a link.
std::int64_t started_at(int dir, const char* name, const struct stat& st) {
  const int fd = ::openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    char head[512];
    ssize_t n = 0;
    do n = ::read(fd, head, sizeof head);
    while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n > 0) {
      if (const auto stamp =
              script::recorded_started_at(std::string_view(head, static_cast<std::size_t>(n))))
        return *stamp;
    }
  }
  return static_cast<std::int64_t>(st.st_mtim.tv_sec);
}

// A folder that is not there (or is no folder) holds no games: why, as a line; empty when it is
// one.
std::string why_no_folder(const std::string& folder) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0)
    return errno == ENOENT ? "no game has been kept in " + folder + " yet"
                           : "there is no games folder " + folder + ": " + std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return "there is no games folder " + folder + ": it is not a folder";
  return {};
}

}  // namespace

std::string games_folder(std::string& why_not) {
  // A relative XDG_STATE_HOME is to be ignored, as if it were unset.
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return std::string(state) + "/zmyrk/games";
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') {
    const passwd* user = ::getpwuid(::getuid());
    home = user != nullptr ? user->pw_dir : nullptr;
  }
  if (home == nullptr || home[0] != '/') {
    why_not = "there is no home folder (HOME is not set) to keep games in";
    return {};
  }
  return std::string(home) + "/.local/state/zmyrk/games";
}

std::string kept_game_name(std::uint32_t start_seconds, int n) {
  const std::time_t t = start_seconds;
  std::tm local{};
  ::localtime_r(&t, &local);
  char name[32];
  std::strftime(name, sizeof name, "%Y-%m-%d_%H-%M-%S", &local);
  return name + (n == 1 ? std::string() : "_" + std::to_string(n)) + std::string(kExtension);
}

std::vector<std::string> kept_games(const std::string& folder, std::string* why_not) {
  std::vector<Kept> found;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    if (why_not != nullptr) *why_not = "cannot open " + folder + ": " + std::strerror(errno);
    return {};
  }
  while (const dirent* entry = ::readdir(dir)) {
    const auto order = kept_order(entry->d_name);
    if (!order) continue;
    struct stat st {};
    if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode))
      continue;
    found.push_back({entry->d_name, started_at(::dirfd(dir), entry->d_name, st),
                     st.st_mtim.tv_sec * std::int64_t{1'000'000'000} + st.st_mtim.tv_nsec,
                     order->second});
  }
  ::closedir(dir);
  // The names do not count: they are local time, which a change of time zone moves.
  std::sort(found.begin(), found.end(), [](const Kept& a, const Kept& b) {
    return std::tie(a.started_at, a.number, a.changed_ns, a.name) <
           std::tie(b.started_at, b.number, b.changed_ns, b.name);
  });
  std::vector<std::string> games;
  for (Kept& k : found) games.push_back(std::move(k.name));
  return games;
}

std::optional<std::string> last_kept_game(std::string& why_not) {
  const std::string folder = games_folder(why_not);
  if (folder.empty()) return std::nullopt;
  why_not = why_no_folder(folder);
  if (!why_not.empty()) return std::nullopt;
  const std::vector<std::string> games = kept_games(folder);
  if (games.empty()) {
    why_not = "no game has been kept in " + folder + " yet";
    return std::nullopt;
  }
  return folder + "/" + games.back();
}

}  // namespace platform::cli
