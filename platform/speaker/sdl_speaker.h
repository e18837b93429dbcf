// The speaker on the sound card, through SDL2's audio alone (no video, no window). The game
// thread hands over stamped changes without ever waiting; SDL's audio thread renders them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/live/parts.h"
#include "platform/speaker/scheduler.h"

namespace platform::speaker {

class SdlSpeaker final : public live::SpeakerSink {
 public:
  // 512 samples (10.7 ms) keeps the latency near 15 ms; SDL may pick another power of two to
  // suit the device. SDL's `dummy` and `disk` drivers sleep whole milliseconds per buffer, so
  // they keep time only with a buffer of whole milliseconds (960 samples), which is then kept.
  static constexpr int kDefaultBufferSamples = 512;

  // Opens the default audio device, 48 kHz mono. Returns nullptr, with a one-line reason in
  // why_not, when there is none. Prints nothing: start-up chatter of the sound libraries is kept
  // off standard error.
  static std::unique_ptr<SdlSpeaker> open(std::string& why_not,
                                          int buffer_samples = kDefaultBufferSamples);
  ~SdlSpeaker() override;  // silence, close the device, quit SDL's audio
  SdlSpeaker(const SdlSpeaker&) = delete;
  SdlSpeaker& operator=(const SdlSpeaker&) = delete;

  // Game thread only, never blocks: from monotonic time t_ns (the live core's stamp) on, sound
  // hz (0: silence). The caller drops inaudible sounds. Should the audio thread stall so long that
  // the ring fills, the latest change waits here and goes with the next call.
  void change(std::uint64_t t_ns, std::uint16_t hz) override;

  // Any thread; takes the audio lock briefly.
  SchedulerStats stats() const;
  int buffer_samples() const { return buffer_samples_; }  // as the device was opened

 private:
  SdlSpeaker() = default;
  static void audio_callback(void* self, std::uint8_t* stream, int len);

  std::uint32_t device_ = 0;  // SDL_AudioDeviceID
  int buffer_samples_ = 0;
  ChangeRing ring_;                  // game thread -> audio thread
  Scheduler scheduler_;              // audio thread only (and stats() under the lock)
  std::optional<TimedChange> held_;  // game thread only
};

}  // namespace platform::speaker
