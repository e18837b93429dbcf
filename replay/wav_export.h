// The speaker's output over a whole replay, as a WAV file: the live speaker's renderer, fed the
// recorded calls at their virtual times, so every hold is exact to the sample. The samples are
// rendered and written a slice at a time, so a run of hours needs no more memory than a second.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/script/script_host.h"
#include "platform/speaker/tone.h"

namespace replay {

// A WAV file counts its bytes in 32 bits: the RIFF size (everything after its first 8 bytes)
// must stay below 4 GiB, which at 48000 16-bit samples a second is about 12 hours 25 minutes.
constexpr std::uint64_t kWavHeaderBytes = 44;
constexpr std::uint64_t kMaxWavFileBytes = std::uint64_t{0xFFFFFFFF} + 8;
constexpr std::uint64_t kWavBytesPerMs = platform::speaker::kSamplesPerMs * 2;
// The longest run whose audio fits.
constexpr std::uint64_t kMaxWavMs = (kMaxWavFileBytes - kWavHeaderBytes) / kWavBytesPerMs;

// The size of the file a run that ends at end_ms makes, or nothing when it would not fit a WAV.
std::optional<std::uint64_t> wav_file_bytes(std::uint64_t end_ms);

// The tones of a run as the WAV file's samples, 16-bit little-endian mono at the speaker's rate,
// rendered a slice at a time. The calls may still be growing while it renders: only those before
// the end asked for must be there.
class TonePcm {
 public:
  explicit TonePcm(const std::vector<platform::script::ToneCall>& tones) : tones_(tones) {}
  // Appends the samples from position() up to end_sample (none when it is not later).
  void render(std::uint64_t end_sample, std::vector<unsigned char>& bytes);
  std::uint64_t position() const { return renderer_.position(); }

 private:
  const std::vector<platform::script::ToneCall>& tones_;
  std::size_t next_ = 0;  // the first call not yet handed to the renderer
  platform::speaker::ToneRenderer renderer_;
  std::vector<platform::speaker::ToneChange> changes_;
  std::vector<std::int16_t> samples_;
};

enum class WavOutcome {
  kWritten,
  kTooLong,      // nothing was written: the audio would not fit a WAV file
  kCannotWrite,  // the file could not be made or written; no partial file is left
};

// Writes the tones of a run from 0 to end_ms, as every output file is written
// (platform/cli/output_file.h). samples_per_write sets the slice (tests use odd sizes to show
// that the cut never shows in the samples); why, when given, gets the line that says why a file
// could not be written.
WavOutcome write_tones_wav(const std::string& path,
                           const std::vector<platform::script::ToneCall>& tones,
                           std::uint64_t end_ms, std::size_t samples_per_write = 1 << 16,
                           std::string* why = nullptr);

}  // namespace replay
