// A recording's text, written and read one way by every program and the page: a key script
// whose first lines say how to replay it and what made it, with a screen line before each key
// line.
//
//   # zmyrk-replay --time 1798204187 game.keys      <- the command that replays it
//   # recorded by zmyrk 1.2.0 in the terminal       <- what made it
//   # started at 2026-12-25T13:09:47Z               <- when it was played (UTC)
//   # screen 5e0c8f1a                               <- the screen as the next keys were taken
//   2113 space
//
// The start second a recording replays from is its game's own (a demo's is the recording it
// plays); when it was played is the moment the kept games are ordered by. Recordings made before
// that line are read as ever.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/key_queue.h"
#include "platform/script/key_script.h"
#include "screen/buffer.h"

namespace platform::script {

// "# zmyrk-replay --time N FILE": the first line of a recording, the command that replays it.
std::string recording_header(std::uint32_t start_seconds, std::string_view path);
// The lines a recording begins with: that command, "# recorded by MADE_BY" (say "zmyrk 1.2.0 in
// the terminal") and "# started at" the calendar second (UTC) it was played at, with no newline
// after the last.
std::string recording_start(std::uint32_t start_seconds, std::string_view path,
                            std::string_view made_by, std::int64_t started_at);
// When a recording's game was played, from its "# started at" line among the comment lines it
// begins with (text may be the file's first bytes alone); nothing when it has none.
std::optional<std::int64_t> recorded_started_at(std::string_view text);
// One batch of keys as a recording holds it: its screen line, then "CLOCK KEY KEY ...", with no
// newline after the second. Every front end that records writes these, whatever it writes to.
std::string recording_keys(std::uint64_t clock_ms, std::span<const Key> keys,
                           const screen::Buffer& shown);
// "# taken over at M:SS.mmm": the moment of the game's clock from which a demo's keys were a
// player's (the web page's Play from here). A board shows such a game as assisted.
inline constexpr std::string_view kTakenOverAt = "# taken over at ";
std::string taken_over_line(std::uint64_t at_ms);
// What made a recording: V of its "# recorded by zmyrk V ..." line, or nothing.
std::optional<std::string> recorded_version(std::string_view text);
// N of a first line that holds "--time N" (a recording's), or nothing.
std::optional<std::uint32_t> recorded_start_seconds(std::string_view first_line);
// The word after "--time" in a first line that holds it, or nothing when none does.
std::optional<std::string_view> recorded_time_word(std::string_view first_line);

// A key script's text as a demo or a replay plays it: its keys, its screen lines, and the start
// second its first line holds (a recording's), if any.
struct Recording {
  std::vector<ScriptedKey> keys;
  std::vector<ScreenMark> marks;
  std::optional<std::uint32_t> start_seconds;
  // What a player is told once, before it plays, of what was read but not as written: "line 7:
  // not a screen line, skipped" (the first such line, with how many more), "line 1: --time abc
  // cannot be read; replaying from 0" (time_warning, apart: a program told the second itself
  // has no use for it).
  std::vector<std::string> warnings;
  std::string time_warning;
};
// False with the parse error (no file name in it) when the text is no key script.
bool parse_recording(std::string_view text, Recording& out, std::string& error);
// What a player is told of `recording` read from `name` before it plays, a line each: "NAME:
// WARNING" for its warnings, and its time_warning unless the program was told the start second
// itself (seconds_told). zmyrk and zmyrk-replay print each after their own name, the page shows
// them in its status line.
std::vector<std::string> said_warnings(const Recording& recording, std::string_view name,
                                       bool seconds_told);
// Reads (read_script_text, read_script_file) and parses a recording; false with one line that
// names the file when it cannot be played.
bool read_recording(int fd, const std::string& name, Recording& out, std::string& error);
bool read_recording(const std::string& path, Recording& out, std::string& error);

}  // namespace platform::script
