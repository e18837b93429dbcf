#include "platform/speaker/tone.h"

#include <algorithm>

namespace platform::speaker {
namespace {

constexpr std::uint32_t kCycle = kSampleRate;  // phase units in one cycle: hz units per sample
constexpr std::uint32_t kHalf = kCycle / 2;

// How much of the phase interval [0, x) lies in the high halves.
constexpr std::uint64_t high_before(std::uint64_t x) {
  return x / kCycle * kHalf + std::min<std::uint64_t>(x % kCycle, kHalf);
}

// The square's exact average over one sample that starts at `phase` and spans hz phase units,
// scaled to kAmplitude and rounded to the nearest integer (halves away from zero).
std::int16_t average(std::uint32_t phase, std::uint16_t hz) {
  if (phase + hz <= kHalf) return kAmplitude;  // wholly in the high half
  if (phase >= kHalf && phase + hz <= kCycle) return -kAmplitude;
  const auto high = static_cast<std::int64_t>(high_before(phase + hz) - high_before(phase));
  const std::int64_t num = std::int64_t{kAmplitude} * (2 * high - hz);
  const std::int64_t half = hz / 2;
  return static_cast<std::int16_t>(num >= 0 ? (num + half) / hz : -((-num + half) / hz));
}

}  // namespace

void ToneRenderer::set(std::uint16_t hz) {
  // A tone that starts out of silence starts on its high half; a new pitch during a tone goes
  // on from where the old one stood, as the old speaker's counter did.
  if (hz_ == 0) phase_ = 0;
  hz_ = hz;
}

void ToneRenderer::render(std::span<std::int16_t> out) {
  position_ += out.size();
  if (hz_ == 0) {
    std::fill(out.begin(), out.end(), std::int16_t{0});
    return;
  }
  const std::uint32_t step = hz_ % kCycle;  // whole cycles in a sample move the phase nowhere
  for (auto& sample : out) {
    sample = average(phase_, hz_);
    phase_ += step;
    if (phase_ >= kCycle) phase_ -= kCycle;
  }
}

std::size_t ToneRenderer::render(std::span<const ToneChange> changes, std::span<std::int16_t> out) {
  const std::uint64_t end = position_ + out.size();
  std::size_t applied = 0;
  std::size_t done = 0;  // samples of `out` written so far
  for (const ToneChange& change : changes) {
    if (change.sample >= end) break;
    if (change.sample > position_) {
      const auto n = static_cast<std::size_t>(change.sample - position_);
      render(out.subspan(done, n));
      done += n;
    }
    set(change.hz);
    ++applied;
  }
  render(out.subspan(done));
  return applied;
}

std::vector<std::int16_t> render_calls(std::span<const ToneChange> changes,
                                       std::uint64_t end_sample) {
  std::vector<std::int16_t> samples(end_sample);
  ToneRenderer renderer;
  renderer.render(changes, samples);
  return samples;
}

}  // namespace platform::speaker
