// A recording checks itself: before each key line it holds "# screen XXXXXXXX", the CRC-32 of
// the screen as it stood when the game took that line's keys. A replay (or a demo) computes the
// same sum at the same moment and says where the first one differs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/script/key_script.h"
#include "screen/buffer.h"

namespace platform::script {

// The CRC-32 of the ISO-HDLC family (reflected, polynomial 0xEDB88320, the one of gzip and PNG)
// over the 4000 bytes of the screen, each cell's character then its attribute, row by row. One
// table-driven function for every build, the web page's included; its tests hold it to zlib's.
std::uint32_t crc32(const std::uint8_t* bytes, std::size_t size, std::uint32_t crc = 0);
inline std::uint32_t screen_crc(const screen::Buffer& cells) {
  return crc32(cells.bytes.data(), cells.bytes.size());
}
// "# screen 0123abcd": the line a recording writes before a key line.
std::string screen_line(const screen::Buffer& cells);

// Where a replay first left the recorded game: the screen line that differs, and the game's
// clock when it was compared (or when the run ended, for a line the run never reached).
struct Divergence {
  int line = 0;
  std::uint64_t clock_ms = 0;
  friend bool operator==(const Divergence&, const Divergence&) = default;
};

// "FILE: line N: the game went elsewhere at 0:01:23.456 (the screen is not the one recorded)".
std::string divergence_text(std::string_view file, const Divergence& where);

// Follows a script's keys as the game takes them and compares each marked line's screen.
class ScreenCheck {
 public:
  explicit ScreenCheck(std::vector<ScreenMark> marks = {}) : marks_(std::move(marks)) {}

  // The game takes the script's next `count` keys at clock_ms, the screen as it stands.
  void taken(std::uint64_t clock_ms, std::size_t count, const screen::Buffer& cells);
  // The run played to its end at clock_ms: a marked line it never reached differs too.
  void ended(std::uint64_t clock_ms);
  // The first line that differed, if one did.
  const std::optional<Divergence>& divergence() const { return first_; }

 private:
  std::vector<ScreenMark> marks_;
  std::size_t next_mark_ = 0;
  std::size_t taken_ = 0;  // keys of the script taken so far
  std::optional<Divergence> first_;
};

}  // namespace platform::script
