#include "platform/speaker/sdl_speaker.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <span>
#include <string>

namespace platform::speaker {
namespace {

// Keeps standard error and SDL's log quiet for its lifetime. With no sound card, ALSA writes
// several lines straight to fd 2 while SDL probes it; on a terminal they would land in the game.
class Hush {
 public:
  Hush() {
    SDL_LogGetOutputFunction(&log_fn_, &log_data_);
    SDL_LogSetOutputFunction([](void*, int, SDL_LogPriority, const char*) {}, nullptr);
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~Hush() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      dup2(saved_, STDERR_FILENO);
      close(saved_);
    }
    SDL_LogSetOutputFunction(log_fn_, log_data_);
  }
  Hush(const Hush&) = delete;
  Hush& operator=(const Hush&) = delete;

 private:
  int saved_ = -1;
  SDL_LogOutputFunction log_fn_ = nullptr;
  void* log_data_ = nullptr;
};

// SDL's last error as one line, for the one line the caller prints.
std::string sdl_error(const char* what) {
  std::string line = std::string(what) + ": " + SDL_GetError();
  std::replace(line.begin(), line.end(), '\n', ' ');
  return line;
}

}  // namespace

std::unique_ptr<SdlSpeaker> SdlSpeaker::open(std::string& why_not, int buffer_samples) {
  // Without this hint SDL_Init installs SIGINT and SIGTERM handlers that swallow SIGTERM; the
  // terminal host has its own.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "zmyrk");

  buffer_samples = std::clamp(buffer_samples, 64, 8192);
  std::unique_ptr<SdlSpeaker> speaker(new SdlSpeaker());
  Hush hush;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    why_not = sdl_error("no audio");
    return nullptr;
  }
  SDL_AudioSpec want{};
  want.freq = kSampleRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = static_cast<Uint16>(buffer_samples);
  want.callback = &SdlSpeaker::audio_callback;
  want.userdata = speaker.get();
  SDL_AudioSpec have{};
  // Rate, format and channels are ours to keep (SDL converts for the device). The buffer size
  // may change to suit the device, except a size of whole milliseconds, asked for because the
  // device paces by them: SDL would round it up to a power of two (and SDL 2.26's dummy driver
  // then crashes when closed).
  const bool power_of_two = buffer_samples > 0 && (buffer_samples & (buffer_samples - 1)) == 0;
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(
      nullptr, 0, &want, &have, power_of_two ? SDL_AUDIO_ALLOW_SAMPLES_CHANGE : 0);
  if (device == 0) {
    why_not = sdl_error("no audio device");
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  speaker->device_ = device;
  speaker->buffer_samples_ = have.samples;
  SDL_PauseAudioDevice(device, 0);
  return speaker;
}

SdlSpeaker::~SdlSpeaker() {
  if (device_ == 0) return;  // never opened
  Hush hush;
  SDL_PauseAudioDevice(device_, 1);  // from here SDL plays silence, and calls us no more
  SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlSpeaker::change(std::uint64_t t_ns, std::uint16_t hz) {
  if (held_) {
    if (!ring_.push(*held_)) {
      held_ = TimedChange{t_ns, hz};  // what came between is long past when the ring moves again
      return;
    }
    held_.reset();
  }
  if (!ring_.push(TimedChange{t_ns, hz})) held_ = TimedChange{t_ns, hz};
}

SchedulerStats SdlSpeaker::stats() const {
  SDL_LockAudioDevice(device_);
  SchedulerStats stats = scheduler_.stats();
  SDL_UnlockAudioDevice(device_);
  return stats;
}

void SdlSpeaker::audio_callback(void* self, std::uint8_t* stream, int len) {
  auto* speaker = static_cast<SdlSpeaker*>(self);
  const std::uint64_t now = live::monotonic_clock().now_ns();
  const std::span<std::int16_t> out(reinterpret_cast<std::int16_t*>(stream),
                                    static_cast<std::size_t>(len) / sizeof(std::int16_t));
  speaker->scheduler_.fill(now, speaker->ring_, out);
}

}  // namespace platform::speaker
