#include "platform/speaker/scheduler.h"

#include <algorithm>

namespace platform::speaker {
namespace {

std::int64_t to_samples(std::uint64_t ns) {
  return static_cast<std::int64_t>(samples_of_ns(ns));
}

}  // namespace

void Scheduler::measure(std::uint64_t now_ns, std::int64_t lead) {
  leads_[lead_next_] = Lead{now_ns, lead};
  lead_next_ = (lead_next_ + 1) % kWindow;
  lead_count_ = std::min(lead_count_ + 1, kWindow);
}

std::int64_t Scheduler::needed_lead(std::uint64_t now_ns) const {
  // The latest measure always counts; older ones while they are recent.
  std::int64_t most = leads_[(lead_next_ + kWindow - 1) % kWindow].samples;
  for (int i = 0; i < lead_count_; ++i)
    if (now_ns - leads_[i].at_ns <= kWindowNs) most = std::max(most, leads_[i].samples);
  return most + kGuardSamples;
}

void Scheduler::follow(std::int64_t target, std::int64_t lowest) {
  std::int64_t next = offset_;
  if (target > offset_ + kRaiseSlackSamples) next = target;
  // Falling, not so far that the tone about to start would land in the past.
  if (target + kLowerSlackSamples < offset_) next = std::max(target, lowest);
  if (next != offset_) {
    offset_ = next;
    ++stats_.follows;
  }
}

bool Scheduler::taken_back(const ChangeRing& ring) {
  const TimedChange* front = ring.front();
  for (std::size_t i = 1; const TimedChange* later = ring.peek(i); ++i)
    if (later->cut && later->t_ns < front->t_ns) return true;
  return false;
}

void Scheduler::fill(std::uint64_t now_ns, ChangeRing& ring, std::span<std::int16_t> out) {
  const auto n = static_cast<std::int64_t>(out.size());
  const auto first = static_cast<std::int64_t>(renderer_.position());
  const std::int64_t end = first + n;
  ++stats_.callbacks;

  // A change stamped just after the previous callback is picked up only now, yet must land at
  // or after this buffer's first sample: so D must be at least this buffer's first sample less
  // the previous callback's time. With no previous callback to go by, a buffer's length stands
  // in. A stall is a gap far beyond what a buffer lasts (SDL may have picked a large one).
  const std::uint64_t buffer_ns = out.size() * 1'000'000'000ull / kSampleRate;
  const bool stalled =
      started_ && !resting_ && now_ns > last_now_ns_ + std::max(kStallNs, 3 * buffer_ns);
  if (resting_) {
    // Back from a rest, woken by a change: the gap since the last callback says nothing of the
    // device. As on a fresh start, a buffer's length stands in for the time to the next
    // callback, and on top comes what the device needed beyond that before it rested. (A
    // device that lost its queue while resting and fills it again in a burst of callbacks
    // needs more: a change of the waking cue then comes late and pushes D on.)
    resting_ = false;
    lead_count_ = 0;
    lead_next_ = 0;
    measure(now_ns, first - to_samples(now_ns) + n + rest_extra_);
    offset_ = needed_lead(now_ns);
  } else if (!started_ || stalled) {
    if (stalled) ++stats_.reanchors;
    lead_count_ = 0;
    lead_next_ = 0;
    warmup_left_ = kWarmupCallbacks;
    measure(now_ns, first - to_samples(now_ns) + n);
  } else {
    measure(now_ns, first - to_samples(last_now_ns_));
  }
  started_ = true;
  last_now_ns_ = now_ns;

  const std::int64_t target = needed_lead(now_ns);
  // A fresh stream's pace is not to be trusted yet (one sound server stalls for over a second
  // before its second callback): D goes with every measure, tone or not.
  const bool settling = warmup_left_ > 0;
  if (settling) {
    --warmup_left_;
    offset_ = target;
  }
  stats_.warm = warmup_left_ == 0;

  const std::uint64_t changes_before = stats_.changes;
  bool cuts = false;  // rare (a hold of the game): the ring is searched only when there is one
  for (std::size_t i = 0; const TimedChange* change = ring.peek(i); ++i) cuts = cuts || change->cut;
  while (const TimedChange* change = ring.front()) {
    if (cuts && taken_back(ring)) {
      ++stats_.taken_back;
      ring.pop();
      continue;
    }
    const auto now_at = static_cast<std::int64_t>(renderer_.position());
    if (!settling && renderer_.hz() == 0 && change->hz != 0)
      follow(target, now_at - to_samples(change->t_ns));
    std::int64_t at = offset_ + to_samples(change->t_ns);
    bool stale = false;
    if (at < now_at) {
      // A change that leaves the sound as it is has no place to keep.
      if (change->hz != renderer_.hz()) {
        if (!settling && now_at - at <= kMaxPushSamples) {
          offset_ += now_at - at;
          ++stats_.late_pushes;
        } else {
          // From before a stall, or far too late to keep its spacing: the sound catches up
          // with the game at once rather than replay what it missed.
          stale = true;
          ++stats_.stale;
        }
      }
      at = now_at;
    }
    if (at >= end) break;
    renderer_.render(out.subspan(static_cast<std::size_t>(now_at - first),
                                 static_cast<std::size_t>(at - now_at)));
    renderer_.set(change->hz);
    if (!stale) {
      const std::int64_t latency = static_cast<std::int64_t>(now_ns - change->t_ns) +
                                   (at - first) * 1'000'000 / std::int64_t{kSamplesPerMs};
      stats_.latency_sum_ns += latency;
      stats_.latency_max_ns = std::max(stats_.latency_max_ns, latency);
      ++stats_.timed;
    }
    ++stats_.changes;
    ring.pop();
  }
  const auto done =
      static_cast<std::size_t>(static_cast<std::int64_t>(renderer_.position()) - first);
  renderer_.render(out.subspan(done));
  if (last_busy_ns_ == 0 || renderer_.hz() != 0 || stats_.changes != changes_before) {
    last_busy_ns_ = now_ns;
    quiet_fills_ = 0;
  } else {
    ++quiet_fills_;
  }
}

bool Scheduler::may_rest(std::uint64_t now_ns, const ChangeRing& ring,
                         std::uint64_t quiet_ns) const {
  // The clock alone is not enough: a late callback would have the device rest before the
  // silence after the last sound went out whole. One buffer of nothing but silence must have.
  return stats_.warm && renderer_.hz() == 0 && ring.empty() && quiet_fills_ > 0 &&
         now_ns >= last_busy_ns_ + quiet_ns;
}

void Scheduler::rest(std::uint64_t now_ns) {
  // The lead the next callback would have measured, were it on time, against the most needed.
  const std::int64_t on_time =
      static_cast<std::int64_t>(renderer_.position()) - to_samples(last_now_ns_);
  rest_extra_ = std::max<std::int64_t>(0, needed_lead(now_ns) - kGuardSamples - on_time);
  resting_ = true;
  ++stats_.rests;
}

}  // namespace platform::speaker
