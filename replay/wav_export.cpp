#include "replay/wav_export.h"

#include "platform/speaker/tone.h"
#include "platform/speaker/wav.h"

namespace replay {

bool write_tones_wav(const std::string& path, const std::vector<platform::script::ToneCall>& tones,
                     std::uint64_t end_ms) {
  std::vector<platform::speaker::ToneChange> changes;
  changes.reserve(tones.size());
  for (const auto& t : tones) {
    // A sound of 18 Hz or less is in the record but changes nothing on the speaker.
    if (t.is_sound && !platform::speaker::audible(t.hz)) continue;
    changes.push_back(
        {t.at_ms * platform::speaker::kSamplesPerMs, t.is_sound ? t.hz : std::uint16_t{0}});
  }
  return platform::speaker::write_wav(
      path, platform::speaker::render_calls(changes, end_ms * platform::speaker::kSamplesPerMs));
}

}  // namespace replay
