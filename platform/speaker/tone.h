// The one-voice speaker as samples: a square wave of the sounding frequency, silence otherwise.
// The live sound card and the replay's WAV file both come out of this renderer, so a hold the
// game asked for is the same number of samples in either.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace platform::speaker {

constexpr int kSampleRate = 48000;
constexpr std::uint64_t kSamplesPerMs = kSampleRate / 1000;  // 48: every hold in ms is exact
// About -12 dBFS (peak and RMS alike for a square): loud enough to hear, far from clipping.
constexpr std::int16_t kAmplitude = 8192;

// The old speaker could not sound 18 Hz or less: such a sound() changes nothing audible, so
// callers test this before stamping a change.
constexpr bool audible(std::uint16_t hz) {
  return hz > 18;
}

// The sample of the stream that a time in nanoseconds falls in (floor), without overflow for any
// time a steady clock can show. Whole milliseconds map to whole multiples of 48.
constexpr std::uint64_t samples_of_ns(std::uint64_t ns) {
  return ns / 1'000'000 * kSamplesPerMs + ns % 1'000'000 * kSamplesPerMs / 1'000'000;
}

// From `sample` on, the speaker sounds hz (0: silence).
struct ToneChange {
  std::uint64_t sample = 0;
  std::uint16_t hz = 0;
  friend bool operator==(const ToneChange&, const ToneChange&) = default;
};

// A pure function of the changes: the samples never depend on how the stream is cut into calls.
// The phase is an integer count of 1/48000 of a cycle, advanced by hz every sample; it carries
// over a change of pitch (no gap, no jump) and starts at 0, the high half, when a tone begins
// after silence. Each sample is the exact average of the square over that sample's interval, so
// an edge that falls inside a sample gives an intermediate value.
class ToneRenderer {
 public:
  // Renders the next out.size() samples, applying at its exact sample each change that falls
  // before the end of `out` (one stamped before the current position applies at once). Returns
  // how many of `changes` were applied: the rest belong to later calls and must be passed again.
  // Changes must come in non-decreasing sample order across calls.
  std::size_t render(std::span<const ToneChange> changes, std::span<std::int16_t> out);

  // The building blocks of render(): sound hz from the current position, and render the next
  // out.size() samples as things stand.
  void set(std::uint16_t hz);
  void render(std::span<std::int16_t> out);

  std::uint64_t position() const { return position_; }  // samples rendered so far
  std::uint16_t hz() const { return hz_; }              // what sounds now (0: silence)

 private:
  std::uint64_t position_ = 0;
  std::uint32_t phase_ = 0;  // 0 .. kSampleRate - 1; below kSampleRate / 2 is the high half
  std::uint16_t hz_ = 0;
};

// A whole recording as samples: changes (in sample order; inaudible sounds already dropped by
// the caller) rendered from sample 0 to end_sample. Changes at or after end_sample are ignored.
std::vector<std::int16_t> render_calls(std::span<const ToneChange> changes,
                                       std::uint64_t end_sample);

}  // namespace platform::speaker
