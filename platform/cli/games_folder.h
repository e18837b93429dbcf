// The games zmyrk keeps (platform/live/kept_games.h): where they are, how they are named, and
// which is the newest, for every program that plays one ("last").
//
//   $XDG_STATE_HOME/zmyrk/games/2026-12-25_13-09-47.keys    (~/.local/state when it is unset)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::cli {

inline constexpr std::size_t kKeptGames = 50;
// What names the newest kept game where a program wants a recording.
inline constexpr std::string_view kLastGame = "last";
// The most games one second may start: "_2" to "_99" after the first.
inline constexpr int kMostInOneSecond = 99;

// The games folder from the environment: $XDG_STATE_HOME/zmyrk/games when that is an absolute
// path, else $HOME/.local/state/zmyrk/games; empty with a reason when there is no home either.
std::string games_folder(std::string& why_not);

// "2026-12-25_13-09-47.keys" for the second a game was played at, in local time, to be read by
// a person; the n-th game started in that second (from 2) has "_N" before ".keys".
std::string kept_game_name(std::uint32_t start_seconds, int n = 1);

// The kept games in a folder, oldest first by when they were played (the "# started at" line of
// a recording, else the file's modification time; never their names, which are local time): the
// regular files (never what a link points to) named as kept_game_name makes them. None when the
// folder cannot be read, with why_not (when given) saying so: "cannot open FOLDER: why".
std::vector<std::string> kept_games(const std::string& folder, std::string* why_not = nullptr);

// The path of the newest kept game, or nothing with a reason: none kept yet, or why there is no
// games folder (a file where a folder should be...).
std::optional<std::string> last_kept_game(std::string& why_not);

}  // namespace platform::cli
