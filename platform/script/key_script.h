// Key scripts: the keys of a run with their arrival times in virtual milliseconds.
//
//   # comment
//   0     right          <- TIME KEY [KEY ...]
//   # screen 0f1e2d3c    <- a recording's check of the screen before the next line's keys
//   1200  5 5 up ext:59 code:200
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/key_queue.h"

namespace platform::script {

struct ScriptedKey {
  std::uint64_t at_ms = 0;
  Key key;
};

// A "# screen XXXXXXXX" line (8 hex digits, nothing else): the CRC-32 of the screen as it stood
// when the game took the keys of the key line after it. To anything else it is a comment.
struct ScreenMark {
  std::size_t first_key = 0;  // the index of that key line's first key among the script's keys
  std::uint32_t crc = 0;
  int line = 0;  // the screen line's own number, from 1
  friend bool operator==(const ScreenMark&, const ScreenMark&) = default;
};

// The key a script token names (arrows, extended keys, function keys, named single-code keys,
// ext:N, code:N, or one printable ASCII character), or nothing for an unknown token.
std::optional<Key> key_from_token(std::string_view token);
// The token a script writes for a key (a recording's): key_from_token gives the key back.
std::string key_token(Key key);
// Keys as the key lines a script writes for them: a line for each moment, its keys' tokens after
// it, each line with its newline. One way of writing any keys: two scripts of the same keys give
// the same lines, however their own were spaced, split or ended.
std::string key_lines(const std::vector<ScriptedKey>& keys);

// The most a script may hold: far above any game (an hour of play is about a megabyte), low
// enough that what is no script (a device that never ends, a picture, a film) fails early and
// costs little memory.
constexpr std::size_t kMaxScriptBytes = std::size_t{64} << 20;
constexpr std::size_t kMaxLineBytes = 4096;

// A script's bytes as a message shows them: the invisible ones escaped (\0, \x01, \xff for a
// byte that is not UTF-8, U+FEFF for a byte-order mark or another invisible character), and cut
// after 40 characters.
std::string visible(std::string_view bytes);

// Reads a script's text from a file (named for the messages: "<stdin>" for standard input) to
// its end, within the limits above. On failure returns false with one line in error that names
// the file: "NAME: it is a directory", "NAME: line N is longer than 4096 bytes"...
bool read_script_text(int fd, const std::string& name, std::string& text, std::string& error);
// The same for the file at path; "cannot open PATH: why" when it cannot be opened.
bool read_script_file(const std::string& path, std::string& text, std::string& error);
// The same for a file's bytes already read (the web page's, opened or fetched).
bool read_script_bytes(std::string_view bytes, const std::string& name, std::string& text,
                       std::string& error);

// Parses a whole script. On a malformed line returns false with "line N: why" in error. With
// marks, the screen lines are gathered too (one with no key line after it is left out); with
// not_marks, the numbers of the lines that begin as one ("# screen") but are none (not 8 hex
// digits and nothing after them), which count as comments.
bool parse_key_script(std::string_view text, std::vector<ScriptedKey>& keys, std::string& error,
                      std::vector<ScreenMark>* marks = nullptr,
                      std::vector<int>* not_marks = nullptr);
// The same, read from a stream to its end.
bool parse_key_script(std::istream& in, std::vector<ScriptedKey>& keys, std::string& error,
                      std::vector<ScreenMark>* marks = nullptr);

// A moment of the game's clock as a person reads it: hours:minutes:seconds.milliseconds.
std::string clock_text(std::uint64_t ms);
// A length of time, or a moment of a game, as minutes:seconds.milliseconds (4:12.345; the
// minutes go on past 59).
std::string minutes_text(std::uint64_t ms);

}  // namespace platform::script
