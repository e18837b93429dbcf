#include "platform/script/screen_check.h"

#include <array>
#include <cstdio>

namespace platform::script {
namespace {

// Slicing by four: kCrcTables[k][n] is the CRC of byte n followed by k zero bytes, so four bytes
// go in one step of four lookups (a recording sums the screen at every key line, and a demo in
// the web page at every key of its fast-forward).
constexpr std::array<std::array<std::uint32_t, 256>, 4> kCrcTables = [] {
  std::array<std::array<std::uint32_t, 256>, 4> tables{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    tables[0][n] = c;
  }
  for (std::size_t k = 1; k < 4; ++k)
    for (std::size_t n = 0; n < 256; ++n)
      tables[k][n] = tables[0][tables[k - 1][n] & 0xFF] ^ (tables[k - 1][n] >> 8);
  return tables;
}();

}  // namespace

std::uint32_t crc32(const std::uint8_t* bytes, std::size_t size, std::uint32_t crc) {
  const auto& t = kCrcTables;
  crc = ~crc;
  std::size_t i = 0;
  for (; i + 4 <= size; i += 4) {
    crc ^= std::uint32_t{bytes[i]} | std::uint32_t{bytes[i + 1]} << 8 |
           std::uint32_t{bytes[i + 2]} << 16 | std::uint32_t{bytes[i + 3]} << 24;
    crc = t[3][crc & 0xFF] ^ t[2][(crc >> 8) & 0xFF] ^ t[1][(crc >> 16) & 0xFF] ^ t[0][crc >> 24];
  }
  for (; i < size; ++i) crc = t[0][(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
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
