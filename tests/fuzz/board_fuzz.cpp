// Throws arbitrary bytes at what reads a board: the file cut into lines, each line into its link
// and name, each link into its game, and any bytes through a link and back. Checks every line is
// within its cap, every name is one a board may show, every game read is within the inflating cap
// and travels through link_to unchanged, and the rows' JSON strings are UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "replay/board.h"
#include "replay/link.h"
#include "replay/replay.h"
#include "screen/cp866.h"

namespace {

// A broken promise: which one, then the crash libFuzzer keeps the input of.
void check_at(bool ok, int line) {
  if (ok) return;
  std::fprintf(stderr, "board_fuzz.cpp:%d: a check failed\n", line);
  std::abort();
}
#define check(ok) check_at(ok, __LINE__)

// Whether text is UTF-8 (U+FFFD stands for what was none) with no character below the least.
bool utf8_from(std::string_view text, char32_t least) {
  for (std::size_t i = 0; i < text.size();) {
    const auto [code, bytes] = screen::next_utf8(text, i);
    if (code < least || (code == 0xFFFD && text.compare(i, 3, "\xEF\xBF\xBD") != 0)) return false;
    i += bytes;
  }
  return true;
}

void check_link(std::string_view link) {
  replay::LinkedGame game;
  std::string why;
  if (!replay::read_link(link, game, why)) {
    check(!why.empty() && why.find('\n') == std::string::npos);
    return;
  }
  check(game.text.size() <= replay::kMaxLinkText);
  // What a link holds, written again as a link, is read back the same.
  const std::string again = replay::link_to(game.text, game.seconds, "x");
  replay::LinkedGame back;
  check(!again.empty() && replay::read_link(again, back, why));
  check(back.text == game.text && back.seconds == game.seconds);
  check(replay::game_id(game.text, game.seconds).size() == 64);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  std::istringstream in(bytes);
  std::string line, link, name;
  bool too_long = false;
  std::size_t lines = 0;
  std::uint64_t left = replay::kMaxBoardBytes;
  while (replay::read_board_line(in, line, too_long, left)) {
    check(++lines <= size + 1);
    check(line.size() <= replay::kMaxBoardLine && line.find('\n') == std::string::npos);
    if (too_long || !replay::board_entry(line, link, name)) continue;
    check(!link.empty() && link.find_first_of(" \t\r\f\v") == std::string::npos);
    // A name holds no control character: none of C0, DEL or C1 (U+0080..U+009F).
    check(utf8_from(name, 0x20) && (name.empty() || (name.front() != ' ' && name.back() != ' ')));
    for (std::size_t i = 0; i < name.size(); i += screen::next_utf8(name, i).bytes)
      check(screen::next_utf8(name, i).code < 0x7F || screen::next_utf8(name, i).code >= 0xA0);
    std::size_t characters = 0;
    for (std::size_t i = 0; i < name.size(); i += screen::next_utf8(name, i).bytes) ++characters;
    check(characters <= replay::kMaxNameCharacters);
    check_link(link);
  }

  // Any bytes make a link that gives them back, with their start second.
  const std::uint32_t seconds =
      size >= 4 ? static_cast<std::uint32_t>(data[0]) << 24 | data[1] << 16 | data[2] << 8 | data[3]
                : 0;
  const std::string made = replay::link_to(bytes, seconds);
  if (bytes.size() <= replay::kMaxLinkText) {
    replay::LinkedGame game;
    std::string why;
    check(replay::read_link(made, game, why) && game.text == bytes && game.seconds == seconds);
  }

  // A JSON string of any bytes is UTF-8, with none of the characters JSON escapes left raw.
  std::string json;
  replay::append_json_string(json, bytes);
  check(utf8_from(json, 0x20));
  return 0;
}
