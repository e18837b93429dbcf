#include "platform/speaker/sdl_speaker.h"

#include <SDL.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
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
    saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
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

extern "C" void ignore_alsa_error(const char*, int, const char*, int, const char*, ...) {}

// ALSA reports an underrun on standard error as it recovers from one, which SDL's ALSA driver
// does each time the device comes back from a rest (and after any stall). Where SDL has loaded
// ALSA, its error messages go nowhere instead, for the life of the process.
void quiet_alsa() {
  void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD);
  if (alsa == nullptr) return;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
    set(&ignore_alsa_error);
  dlclose(alsa);
}

// What failed, in a few words for the one short line the caller prints: with the audio driver
// SDL names at the start of its message ("ALSA: Couldn't open audio device: ..."), or the one
// asked for. SDL's whole message runs past the width of a terminal.
std::string sdl_error(const char* what) {
  std::string line = what;
  const std::string error = SDL_GetError();
  const std::size_t colon = error.find(':');
  const char* asked = std::getenv("SDL_AUDIODRIVER");
  if (colon > 0 && colon <= 12 && error.find(' ') > colon) {
    line += " (" + error.substr(0, colon) + ")";
  } else if (asked != nullptr && *asked != '\0' && std::strlen(asked) <= 16) {
    line += std::string(" (SDL_AUDIODRIVER=") + asked + ")";
  }
  std::replace(line.begin(), line.end(), '\n', ' ');
  return line;
}

timespec timespec_of(std::uint64_t ns) {
  return {static_cast<std::time_t>(ns / 1'000'000'000u), static_cast<long>(ns % 1'000'000'000u)};
}

}  // namespace

SdlSpeaker::SdlSpeaker(const Options& options) : options_(options) {
  sem_init(&wake_, 0, 0);
}

std::unique_ptr<SdlSpeaker> SdlSpeaker::start(const Options& options) {
  // Without this hint SDL_Init installs SIGINT and SIGTERM handlers that swallow SIGTERM; the
  // front ends have their own. Hints are set here, on the caller's thread: SDL's hints are not
  // to be changed while another thread (a window's) may read them.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "zmyrk");
  std::unique_ptr<SdlSpeaker> speaker(new SdlSpeaker(options));
  // The speaker's thread, and SDL's audio thread that it starts, take no signals meant for the
  // process: those go to the game's thread, which waits for them. Faults stay deliverable.
  sigset_t block, saved;
  sigfillset(&block);
  for (const int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS})
    sigdelset(&block, sig);
  pthread_sigmask(SIG_BLOCK, &block, &saved);
  speaker->thread_ = std::thread([s = speaker.get()] { s->run(); });
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  return speaker;
}

std::unique_ptr<SdlSpeaker> SdlSpeaker::open(std::string& why_not, const Options& options) {
  std::unique_ptr<SdlSpeaker> speaker = start(options);
  why_not = speaker->wait_open();
  if (!why_not.empty()) return nullptr;
  return speaker;
}

std::string SdlSpeaker::wait_open() const {
  state_.wait(kOpening, std::memory_order_acquire);
  return state_.load(std::memory_order_acquire) == kFailed ? why_not_ : std::string();
}

int SdlSpeaker::buffer_samples() const {
  return state_.load(std::memory_order_acquire) == kPlaying ? buffer_samples_ : 0;
}

SdlSpeaker::~SdlSpeaker() {
  quit_.store(true, std::memory_order_seq_cst);
  sem_post(&wake_);
  if (thread_.joinable()) thread_.join();
  sem_destroy(&wake_);
}

bool SdlSpeaker::open_device() {
  const int buffer_samples = std::clamp(options_.buffer_samples, 64, 8192);
  Hush hush;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    why_not_ = sdl_error("no audio");
    return false;
  }
  SDL_AudioSpec want{};
  want.freq = kSampleRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = static_cast<Uint16>(buffer_samples);
  want.callback = &SdlSpeaker::audio_callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  // Rate, format and channels are ours to keep (SDL converts for the device). The buffer size
  // may change to suit the device, except a size of whole milliseconds, asked for because the
  // device paces by them: SDL would round it up to a power of two (and SDL 2.26's dummy driver
  // then crashes when closed).
  const bool power_of_two = (buffer_samples & (buffer_samples - 1)) == 0;
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(
      nullptr, 0, &want, &have, power_of_two ? SDL_AUDIO_ALLOW_SAMPLES_CHANGE : 0);
  if (device == 0) {
    why_not_ = sdl_error("no audio device");
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  quiet_alsa();
  device_ = device;
  buffer_samples_ = have.samples;
  SDL_PauseAudioDevice(device, 0);
  return true;
}

void SdlSpeaker::close_device() {
  Hush hush;
  SDL_PauseAudioDevice(device_, 1);  // from here SDL plays silence, and calls us no more
  SDL_CloseAudioDevice(device_);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlSpeaker::wait_or_wake(std::uint64_t deadline_ns) {
  if (deadline_ns == live::kNoDeadline) {
    while (sem_wait(&wake_) != 0 && errno == EINTR) {
    }
    return;
  }
  const timespec deadline = timespec_of(deadline_ns);
  while (sem_clockwait(&wake_, CLOCK_MONOTONIC, &deadline) != 0 && errno == EINTR) {
  }
}

void SdlSpeaker::run() {
  const bool opened = open_device();
  state_.store(opened ? kPlaying : kFailed, std::memory_order_release);
  state_.notify_all();
  if (opened) play();
  SDL_TLSCleanup();  // SDL's per-thread data (its error text), which SDL frees only on its threads
}

void SdlSpeaker::play() {
  live::ClockSource& clock = live::monotonic_clock();
  std::uint64_t next_look = clock.now_ns() + options_.rest_after_ns;
  while (!quit_.load(std::memory_order_acquire)) {
    wait_or_wake(next_look);
    if (quit_.load(std::memory_order_acquire)) break;
    // The audio lock keeps the callback out while the scheduler is read (or told to rest).
    SDL_LockAudioDevice(device_);
    const std::uint64_t now = clock.now_ns();
    if (scheduler_.may_rest(now, ring_, options_.rest_after_ns)) {
      scheduler_.rest(now);
      rest();
      next_look = clock.now_ns() + options_.rest_after_ns;
    } else {
      // The earliest the stream can have been quiet long enough; a stream still warming up
      // is looked at again soon.
      const std::uint64_t quiet_at = scheduler_.last_busy_ns() + options_.rest_after_ns;
      next_look = std::max(quiet_at, now + options_.rest_after_ns / 8);
    }
    SDL_UnlockAudioDevice(device_);
  }
  close_device();
}

void SdlSpeaker::rest() {
  // Paused, SDL would still wake for every buffer to play silence; held at the audio lock, which
  // this thread keeps until the next change, its audio thread sleeps too.
  SDL_PauseAudioDevice(device_, 1);
  publish_stats();
  // The game pushes a change, then clears resting_ (and posts if it was set); here it is set,
  // then the ring looked at. Both read-modify-write resting_, so one of the two sees the other:
  // either this exchange comes later and the ring holds the change, or the game's does and
  // posts.
  resting_.exchange(true, std::memory_order_acq_rel);
  while (ring_.empty() && !quit_.load(std::memory_order_acquire)) wait_or_wake(live::kNoDeadline);
  resting_.store(false, std::memory_order_release);
  SDL_PauseAudioDevice(device_, 0);  // the lock is this thread's: SDL's thread goes on at once
}

void SdlSpeaker::change(std::uint64_t t_ns, std::uint16_t hz) {
  if (state_.load(std::memory_order_acquire) == kFailed) return;
  // A change that leaves the sound as it is would only wake a resting device.
  if (hz == last_hz_ && !held_) return;
  last_hz_ = hz;
  if (held_) {
    if (!ring_.push(*held_)) {
      held_ = TimedChange{t_ns, hz};  // what came between is long past when the ring moves again
      return;
    }
    held_.reset();
  }
  if (!ring_.push(TimedChange{t_ns, hz})) held_ = TimedChange{t_ns, hz};
  if (resting_.exchange(false, std::memory_order_acq_rel)) sem_post(&wake_);
}

bool SdlSpeaker::cut(std::uint64_t t_ns) {
  if (state_.load(std::memory_order_acquire) == kFailed) return true;
  if (held_ || !ring_.push(TimedChange{t_ns, 0, true})) return false;
  last_hz_ = 0;
  if (resting_.exchange(false, std::memory_order_acq_rel)) sem_post(&wake_);
  return true;
}

void SdlSpeaker::publish_stats() {
  const std::lock_guard lock(stats_mutex_);
  published_ = scheduler_.stats();
}

SchedulerStats SdlSpeaker::stats() const {
  const std::lock_guard lock(stats_mutex_);
  return published_;
}

void SdlSpeaker::audio_callback(void* self, std::uint8_t* stream, int len) {
  auto* speaker = static_cast<SdlSpeaker*>(self);
  const std::uint64_t now = live::monotonic_clock().now_ns();
  const std::span<std::int16_t> out(reinterpret_cast<std::int16_t*>(stream),
                                    static_cast<std::size_t>(len) / sizeof(std::int16_t));
  speaker->scheduler_.fill(now, speaker->ring_, out);
  // The figures for stats(), unless a reader has them just now (the callback never waits).
  if (speaker->stats_mutex_.try_lock()) {
    speaker->published_ = speaker->scheduler_.stats();
    speaker->stats_mutex_.unlock();
  }
}

}  // namespace platform::speaker
