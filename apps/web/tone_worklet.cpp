// The page's speaker on the audio thread: the same scheduler and square-wave renderer as the
// native sound card's, built as a small WebAssembly module of its own for the AudioWorklet
// (tone_processor.js). Times are the page's clock (performance.now) in nanoseconds, passed as
// doubles: exact for the first hundred days of a page's life.
#include <cstdint>

#include "platform/speaker/scheduler.h"

namespace {

namespace speaker = platform::speaker;

constexpr int kMaxFrames = 1024;  // the worklet asks for 128 at a time

speaker::Scheduler g_scheduler;
speaker::ChangeRing g_ring;
std::int16_t g_out[kMaxFrames];

std::uint64_t to_ns(double t) {
  return t <= 0 ? 0 : static_cast<std::uint64_t>(t);
}

}  // namespace

extern "C" {

// A change the game stamped: from t_ns on, the speaker sounds hz (0: silence). False when the
// ring is full (the audio thread has stalled for many seconds).
__attribute__((export_name("push"))) int push(double t_ns, int hz) {
  return g_ring.push({to_ns(t_ns), static_cast<std::uint16_t>(hz)}) ? 1 : 0;
}

// One render quantum that runs at now_ns: the samples of the next `frames` frames, which stay
// valid until the next call.
__attribute__((export_name("fill"))) const std::int16_t* fill(double now_ns, int frames) {
  const int n = frames < 0 ? 0 : frames > kMaxFrames ? kMaxFrames : frames;
  g_scheduler.fill(to_ns(now_ns), g_ring,
                   std::span<std::int16_t>(g_out, static_cast<std::size_t>(n)));
  return g_out;
}

// What sounds at the end of the last quantum (0: silence).
__attribute__((export_name("hz"))) int hz() {
  return g_scheduler.hz();
}

// The scheduler's figures, for the page's diagnostics: 0 changes applied, 1 pushed late,
// 2 stale, 3 offset restarts, 4 changes timed, 5 their summed latency (ns), 6 the largest.
__attribute__((export_name("stat"))) double stat(int which) {
  const auto& s = g_scheduler.stats();
  switch (which) {
    case 0:
      return static_cast<double>(s.changes);
    case 1:
      return static_cast<double>(s.late_pushes);
    case 2:
      return static_cast<double>(s.stale);
    case 3:
      return static_cast<double>(s.reanchors);
    case 4:
      return static_cast<double>(s.timed);
    case 5:
      return static_cast<double>(s.latency_sum_ns);
    case 6:
      return static_cast<double>(s.latency_max_ns);
    default:
      return 0;
  }
}

}  // extern "C"
