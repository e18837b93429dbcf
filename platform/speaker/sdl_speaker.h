// The speaker on the sound card, through SDL2's audio alone (no video, no window). The game
// thread hands over stamped changes without ever waiting; SDL's audio thread renders them.
//
// The speaker has a thread of its own, which opens the device (the game need not wait while SDL
// probes the sound drivers), lets the device rest in a long silence and closes it. Resting, the
// device is paused and SDL's audio thread is held at the audio lock, so nothing wakes at a key
// wait; the next change wakes the speaker's thread, which lets the device go again.
#pragma once

#include <semaphore.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/live/parts.h"
#include "platform/speaker/scheduler.h"

namespace platform::speaker {

class SdlSpeaker final : public live::SpeakerSink {
 public:
  // 1024 samples (21.3 ms): the audio thread wakes 47 times a second, and a change reaches the
  // device within about 24 ms of the game's call (bench/delay_bench), inside a budget of 30.
  // SDL may pick another power of two to suit the device. SDL's `dummy` and `disk` drivers
  // sleep whole milliseconds per buffer, so the tests, which need their exact pace, ask for a
  // buffer of whole milliseconds (960 samples), which is then kept.
  static constexpr int kDefaultBufferSamples = 1024;
  // Silence this long (nothing sounding, nothing to play) rests the device. Longer than any
  // silence in play (146 ms between two clicks at speed 1), so it rests at the key waits.
  static constexpr std::uint64_t kDefaultRestAfterNs = 400'000'000;

  struct Options {
    int buffer_samples = kDefaultBufferSamples;
    std::uint64_t rest_after_ns = kDefaultRestAfterNs;
  };

  // Starts opening the default audio device, 48 kHz mono, and returns at once. Changes made
  // before the device is up wait for it; those whose time has passed by then sound no more
  // (a tone that has begun plays what is left of it). Prints nothing: start-up chatter of the
  // sound libraries is kept off standard error.
  static std::unique_ptr<SdlSpeaker> start(const Options& options);
  static std::unique_ptr<SdlSpeaker> start() { return start(Options{}); }
  // start() and wait for the device. Returns nullptr, with a one-line reason in why_not, when
  // there is none.
  static std::unique_ptr<SdlSpeaker> open(std::string& why_not, const Options& options);
  static std::unique_ptr<SdlSpeaker> open(std::string& why_not,
                                          int buffer_samples = kDefaultBufferSamples) {
    return open(why_not, Options{.buffer_samples = buffer_samples});
  }
  // Waits until the device is open or has failed: "" when it plays, else a one-line reason.
  std::string wait_open() const;

  ~SdlSpeaker() override;  // silence, close the device, quit SDL's audio (waits for the open)
  SdlSpeaker(const SdlSpeaker&) = delete;
  SdlSpeaker& operator=(const SdlSpeaker&) = delete;

  // Game thread only, never blocks: from monotonic time t_ns (the live core's stamp) on, sound
  // hz (0: silence). The caller drops inaudible sounds. Should the audio thread stall so long that
  // the ring fills, the latest change waits here and goes with the next call.
  void change(std::uint64_t t_ns, std::uint16_t hz) override;
  // Game thread only, never blocks: silence from t_ns on, and the changes already handed over
  // for after it taken back. False only while the ring is full.
  bool cut(std::uint64_t t_ns) override;

  // Any thread: the scheduler's figures as of its latest callback (or rest).
  SchedulerStats stats() const;
  int buffer_samples() const;  // as the device was opened (after wait_open)
  bool resting() const { return resting_.load(std::memory_order_acquire); }

 private:
  enum State : int { kOpening, kPlaying, kFailed };

  explicit SdlSpeaker(const Options& options);
  static void audio_callback(void* self, std::uint8_t* stream, int len);
  void run();          // the speaker's thread
  void play();         // on it, once the device is open: rests, until the speaker is gone
  bool open_device();  // on the speaker's thread; false with why_not_ set
  void close_device();
  void wait_or_wake(std::uint64_t deadline_ns);  // kNoDeadline: until woken
  void rest();                                   // with the audio lock held
  void publish_stats();

  const Options options_;
  std::uint32_t device_ = 0;  // SDL_AudioDeviceID; set before state_ leaves kOpening
  int buffer_samples_ = 0;    // likewise
  std::string why_not_;       // set before state_ becomes kFailed
  std::atomic<int> state_{kOpening};

  ChangeRing ring_;      // game thread -> audio thread
  Scheduler scheduler_;  // audio thread, or the speaker's thread while it holds the audio lock

  sem_t wake_;  // posted by the game thread for a resting device, and to quit
  std::atomic<bool> resting_{false};
  std::atomic<bool> quit_{false};
  std::thread thread_;

  mutable std::mutex stats_mutex_;
  SchedulerStats published_;  // under stats_mutex_

  std::optional<TimedChange> held_;  // game thread only
  std::uint16_t last_hz_ = 0;        // game thread only: the latest change handed over
};

}  // namespace platform::speaker
