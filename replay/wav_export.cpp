#include "replay/wav_export.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <span>

#include "platform/cli/output_file.h"
#include "platform/speaker/tone.h"

namespace replay {
namespace {

namespace spk = platform::speaker;

// Little-endian fields, whatever the machine's byte order.
void put_u16(unsigned char*& at, std::uint16_t v) {
  *at++ = static_cast<unsigned char>(v & 0xFF);
  *at++ = static_cast<unsigned char>(v >> 8);
}
void put_u32(unsigned char*& at, std::uint32_t v) {
  put_u16(at, static_cast<std::uint16_t>(v & 0xFFFF));
  put_u16(at, static_cast<std::uint16_t>(v >> 16));
}
// A four-letter literal is an array of five; its closing zero is not copied.
void put_tag(unsigned char*& at, const char (&tag)[5]) {
  at = std::copy(tag, tag + 4, at);
}

// The canonical 44-byte header of mono 16-bit PCM at the speaker's rate.
std::array<unsigned char, kWavHeaderBytes> header(std::uint32_t data_bytes) {
  std::array<unsigned char, kWavHeaderBytes> h{};
  unsigned char* at = h.data();
  put_tag(at, "RIFF");
  // Counts everything after this field: one second of sound is 96000 data bytes, so 96036 is
  // stored.
  put_u32(at, static_cast<std::uint32_t>(kWavHeaderBytes - 8 + data_bytes));
  put_tag(at, "WAVE");
  put_tag(at, "fmt ");
  put_u32(at, 16);  // size of the PCM format block
  put_u16(at, 1);   // PCM
  put_u16(at, 1);   // mono
  put_u32(at, spk::kSampleRate);
  put_u32(at, spk::kSampleRate * 2);  // bytes a second
  put_u16(at, 2);                     // bytes a frame
  put_u16(at, 16);                    // bits a sample
  put_tag(at, "data");
  put_u32(at, data_bytes);
  return h;
}

bool write_samples(std::FILE* file, const std::vector<platform::script::ToneCall>& tones,
                   std::uint64_t end_sample, std::size_t slice) {
  TonePcm pcm(tones);
  std::vector<unsigned char> bytes;
  while (pcm.position() < end_sample) {
    bytes.clear();
    // The last slice is cut to the end: 96000 samples in slices of 65536 come out as 65536 and
    // 30464. A slice of 0 would never advance the loop, hence the caller's minimum of 1.
    pcm.render(std::min<std::uint64_t>(end_sample, pcm.position() + slice), bytes);
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) return false;
  }
  return true;
}

}  // namespace

void TonePcm::render(std::uint64_t end_sample, std::vector<unsigned char>& bytes) {
  const std::uint64_t at = renderer_.position();
  if (end_sample <= at) return;
  const auto n = static_cast<std::size_t>(end_sample - at);
  changes_.clear();
  // A call exactly at the end belongs to the next slice: one at 10 ms is sample 480, so a slice
  // ending at 480 leaves next_ on it.
  for (; next_ < tones_.size() && tones_[next_].at_ms * spk::kSamplesPerMs < end_sample; ++next_) {
    const auto& t = tones_[next_];
    // A sound of 18 Hz or less is in the record but changes nothing on the speaker.
    if (t.is_sound && !spk::audible(t.hz)) continue;
    // The end of a sound is handed on as a change to 0 Hz.
    changes_.push_back({t.at_ms * spk::kSamplesPerMs, t.is_sound ? t.hz : std::uint16_t{0}});
  }
  samples_.resize(n);
  renderer_.render(changes_, samples_);
  const std::size_t first = bytes.size();
  bytes.resize(first + 2 * n);
  unsigned char* b = bytes.data() + first;
  for (const std::int16_t s : samples_) put_u16(b, static_cast<std::uint16_t>(s));
}

std::optional<std::uint64_t> wav_file_bytes(std::uint64_t end_ms) {
  // Tested before multiplying, so the product cannot overflow and the data size fits the header's
  // 32 bits. A run of 1000 ms gives 44 + 96000 = 96044 bytes.
  if (end_ms > kMaxWavMs) return std::nullopt;
  return kWavHeaderBytes + end_ms * kWavBytesPerMs;
}

WavOutcome write_tones_wav(const std::string& path,
                           const std::vector<platform::script::ToneCall>& tones,
                           std::uint64_t end_ms, std::size_t samples_per_write, std::string* why) {
  const auto file_bytes = wav_file_bytes(end_ms);
  if (!file_bytes) return WavOutcome::kTooLong;
  const auto data_bytes = static_cast<std::uint32_t>(*file_bytes - kWavHeaderBytes);

  std::string failure;
  const auto file = platform::cli::OutputFile::open(path, failure);
  std::FILE* out = file ? file->stream() : nullptr;
  if (out != nullptr) {
    const auto h = header(data_bytes);
    if (std::fwrite(h.data(), 1, h.size(), out) == h.size())
      write_samples(out, tones, end_ms * spk::kSamplesPerMs,
                    std::max<std::size_t>(samples_per_write, 1));
  }
  // commit() says why a write failed; what was written is removed then, being no WAV file.
  if (file) failure = file->commit();
  if (failure.empty()) return WavOutcome::kWritten;
  if (why != nullptr) *why = failure;
  return WavOutcome::kCannotWrite;
}

}  // namespace replay
