// The audio side of the live speaker, free of SDL and of any clock so that tests can drive it
// with made-up callback times. The game stamps each change with its logical time; each audio
// callback tells the scheduler when it ran, and the scheduler places the changes in the stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/speaker/spsc_ring.h"
#include "platform/speaker/tone.h"

namespace platform::speaker {

// From logical time t_ns (steady clock nanoseconds) on, the speaker sounds hz (0: silence).
// A cut is a silence that also takes back every change before it in the ring that is stamped
// after it: the game was held while they were still to come.
struct TimedChange {
  std::uint64_t t_ns = 0;
  std::uint16_t hz = 0;
  bool cut = false;
};

// Room for many seconds of the busiest cue even if the audio thread stalls.
using ChangeRing = SpscRing<TimedChange, 8192>;

struct SchedulerStats {
  std::uint64_t callbacks = 0;
  std::uint64_t changes = 0;      // applied to the stream
  std::uint64_t late_pushes = 0;  // came after their sample: pushed the offset forward
  std::uint64_t stale = 0;        // came far too late to keep their spacing: applied at once
  std::uint64_t reanchors = 0;    // device stalls after which the offset started afresh
  std::uint64_t follows = 0;      // moves of the offset at a tone's start, after the device's lead
  std::uint64_t rests = 0;        // deliberate pauses of the device in a long silence
  std::uint64_t taken_back = 0;   // changes a later cut took back
  // Time from a change's stamp to the moment its sample is handed to the device (the device's
  // own queue comes on top), over the `timed` changes that were not stale.
  std::uint64_t timed = 0;
  std::int64_t latency_sum_ns = 0;
  std::int64_t latency_max_ns = 0;
  bool warm = false;  // the stream has kept its pace long enough to be trusted
};

// Places each change at stream sample D + t * 48 kHz. The offset D never moves while a tone
// sounds, so every hold comes out exactly as long as the game asked, whatever the callbacks'
// jitter; it moves only as a tone starts out of silence, to follow the lead the device needs:
// the most, over recent callbacks, that a callback's first sample runs ahead of the previous
// callback's time, plus a guard for the game's own lag behind its logical clock. A change that
// still comes after its sample pushes D forward so the changes behind it keep their spacing.
// After a device stall (or at the start) D starts afresh and follows every callback for a few
// while the stream settles; changes already in the past then simply take effect at once.
//
// In a long silence the device may rest (its callbacks stop) after rest(): the next callback
// starts D afresh from its own time, at once and without settling, so the change that woke the
// device sounds within the latency and everything stamped after it keeps its spacing; should
// even that change come too late for its sample, it pushes D forward as any late change does,
// and the hold it starts stays exact.
class Scheduler {
 public:
  static constexpr std::int64_t kGuardSamples = 2 * kSamplesPerMs;
  // D moves only for a real change in the lead, not for every sample of jitter: a cue's gaps
  // stay as they were stamped.
  static constexpr std::int64_t kRaiseSlackSamples = kSamplesPerMs / 2;
  static constexpr std::int64_t kLowerSlackSamples = 2 * kSamplesPerMs;
  static constexpr std::int64_t kMaxPushSamples = 100 * kSamplesPerMs;
  static constexpr std::uint64_t kStallNs = 100'000'000;
  static constexpr int kWarmupCallbacks = 4;
  // The lead is the most needed over the last 100 ms (at most kWindow callbacks): long enough
  // to cover the callbacks' jitter, short enough to follow a device clock that runs slow.
  static constexpr std::uint64_t kWindowNs = 100'000'000;
  static constexpr int kWindow = 32;

  // One audio callback that ran at now_ns: takes every change from `ring` whose sample falls
  // in this buffer and renders the next out.size() samples.
  void fill(std::uint64_t now_ns, ChangeRing& ring, std::span<std::int16_t> out);

  // Whether the device may rest at now_ns: the stream warm, silent, nothing left to play in
  // `ring`, no change applied or tone sounded for quiet_ns, and at least one whole buffer of
  // silence filled since.
  bool may_rest(std::uint64_t now_ns, const ChangeRing& ring, std::uint64_t quiet_ns) const;
  // When the stream last sounded or applied a change (the first callback's time before that).
  std::uint64_t last_busy_ns() const { return last_busy_ns_; }
  // The device stops calling from now_ns on, until a change wakes it; never during a fill.
  void rest(std::uint64_t now_ns);

  const SchedulerStats& stats() const { return stats_; }
  std::int64_t offset() const { return offset_; }  // D, in samples
  std::uint64_t position() const { return renderer_.position(); }
  std::uint16_t hz() const { return renderer_.hz(); }  // what sounds at the end of the stream

 private:
  void measure(std::uint64_t now_ns, std::int64_t lead);
  std::int64_t needed_lead(std::uint64_t now_ns) const;
  void follow(std::int64_t target, std::int64_t lowest);
  // Whether a cut further on in the ring takes back the change at its front.
  static bool taken_back(const ChangeRing& ring);

  ToneRenderer renderer_;
  std::int64_t offset_ = 0;
  std::uint64_t last_now_ns_ = 0;
  std::uint64_t last_busy_ns_ = 0;
  std::uint64_t quiet_fills_ = 0;  // callbacks since last_busy_ns_, all silent
  bool started_ = false;
  bool resting_ = false;
  std::int64_t rest_extra_ = 0;  // lead the device needed beyond the usual as it went to rest
  int warmup_left_ = 0;
  struct Lead {
    std::uint64_t at_ns;
    std::int64_t samples;
  };
  Lead leads_[kWindow] = {};
  int lead_count_ = 0;
  int lead_next_ = 0;
  SchedulerStats stats_;
};

}  // namespace platform::speaker
