#include "platform/speaker/wav.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <memory>
#include <vector>

namespace platform::speaker {
namespace {

// Little-endian fields, written in place whatever the machine's byte order.
class Bytes {
 public:
  explicit Bytes(unsigned char* at) : at_(at) {}
  void u16(std::uint16_t v) {
    *at_++ = static_cast<unsigned char>(v & 0xFF);
    *at_++ = static_cast<unsigned char>(v >> 8);
  }
  void u32(std::uint32_t v) {
    u16(static_cast<std::uint16_t>(v & 0xFFFF));
    u16(static_cast<std::uint16_t>(v >> 16));
  }
  void tag(const char (&t)[5]) { at_ = std::copy(t, t + 4, at_); }

 private:
  unsigned char* at_;
};

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

bool write_wav(const std::string& path, std::span<const std::int16_t> samples) {
  constexpr std::uint32_t kHeaderAfterSize = 36;  // the RIFF size counts all but its first 8 bytes
  constexpr std::uint64_t kMaxData = std::numeric_limits<std::uint32_t>::max() - kHeaderAfterSize;
  const std::uint64_t data_bytes = std::uint64_t{samples.size()} * 2;
  if (data_bytes > kMaxData) return false;

  std::array<unsigned char, 44> header{};
  Bytes h(header.data());
  h.tag("RIFF");
  h.u32(static_cast<std::uint32_t>(kHeaderAfterSize + data_bytes));
  h.tag("WAVE");
  h.tag("fmt ");
  h.u32(16);  // size of the PCM format block
  h.u16(1);   // PCM
  h.u16(1);   // mono
  h.u32(kSampleRate);
  h.u32(kSampleRate * 2);  // bytes a second
  h.u16(2);                // bytes a frame
  h.u16(16);               // bits a sample
  h.tag("data");
  h.u32(static_cast<std::uint32_t>(data_bytes));

  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) return false;
  auto write = [&](const unsigned char* bytes, std::size_t n) {
    return std::fwrite(bytes, 1, n, file.get()) == n;
  };
  if (!write(header.data(), header.size())) return false;
  // In slices, so an hour of replay does not need a second copy of itself in memory.
  constexpr std::size_t kSlice = 1 << 16;
  std::vector<unsigned char> bytes(2 * kSlice);
  for (std::size_t at = 0; at < samples.size(); at += kSlice) {
    const auto slice = samples.subspan(at, std::min(kSlice, samples.size() - at));
    Bytes b(bytes.data());
    for (std::int16_t s : slice) b.u16(static_cast<std::uint16_t>(s));
    if (!write(bytes.data(), 2 * slice.size())) return false;
  }
  return std::fclose(file.release()) == 0;
}

}  // namespace platform::speaker
