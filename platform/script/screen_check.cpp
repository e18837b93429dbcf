/*
 * Computes the screen's checksum and holds a replay against the sums its script carries. taken()
 * walks forward through the marks as the key count grows, and ended() turns a mark still waiting
 * into a divergence. Both keep the first divergence found, so ended() belongs after the last
 * taken().
 */
#include "platform/script/screen_check.h"

#include <array>
#include <cstdio>

namespace platform::script {
namespace {

constexpr std::array<std::uint32_t, 256> kCrcTable = [] {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}();

}  // namespace

// Complementing on entry undoes the complement on return, so passing an earlier result as crc
// continues that sum over further bytes.
std::uint32_t crc32(const std::uint8_t* bytes, std::size_t size, std::uint32_t crc) {
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) crc = kCrcTable[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

std::string screen_line(const screen::Buffer& cells) {
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(screen_crc(cells)));
  return std::string("# screen ") + hex;
}

std::string divergence_text(std::string_view file, const Divergence& where) {
  return std::string(file) + ": line " + std::to_string(where.line) +
         ": the game went elsewhere at " + clock_text(where.clock_ms) +
         " (the screen is not the one recorded)";
}

void ScreenCheck::taken(std::uint64_t clock_ms, std::size_t count, const screen::Buffer& cells) {
  taken_ += count;
  std::optional<std::uint32_t> crc;  // computed once, and only for a marked line
  // The marks must rise by first_key, which counts from 0: with taken_ now 8, marks at 5 to 7 are
  // due and one at 8 waits.
  for (; next_mark_ < marks_.size() && marks_[next_mark_].first_key < taken_; ++next_mark_) {
    if (first_) continue;
    if (!crc) crc = screen_crc(cells);
    if (*crc != marks_[next_mark_].crc) first_ = Divergence{marks_[next_mark_].line, clock_ms};
  }
}

void ScreenCheck::ended(std::uint64_t clock_ms) {
  if (next_mark_ < marks_.size() && !first_) first_ = Divergence{marks_[next_mark_].line, clock_ms};
}

}  // namespace platform::script
