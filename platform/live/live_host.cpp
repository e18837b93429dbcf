#include "platform/live/live_host.h"

#include <algorithm>
#include <cstring>

#include "platform/speaker/tone.h"

namespace platform::live {
namespace {

// Whether two screens hold the same bytes, eight at a time (WebAssembly's libc has only a
// byte-by-byte memcmp, which made this most of a demo's fast-forward in the page).
bool same_cells(const screen::Buffer& a, const screen::Buffer& b) {
  static_assert(screen::kBytes % sizeof(std::uint64_t) == 0);
  for (std::size_t i = 0; i < screen::kBytes; i += sizeof(std::uint64_t)) {
    std::uint64_t x, y;
    std::memcpy(&x, a.bytes.data() + i, sizeof x);
    std::memcpy(&y, b.bytes.data() + i, sizeof y);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

LiveHost::LiveHost(const Parts& parts)
    : display_(parts.display),
      keys_(parts.keys),
      clock_(parts.clock),
      speaker_(parts.speaker),
      recorder_(parts.recorder),
      start_seconds_(parts.start_seconds) {
  anchor_now();
}

void LiveHost::anchor_now() {
  anchor_ns_ = clock_.now_ns();
  anchor_clock_ms_ = clock_ms_;
}

void LiveHost::stamp(std::uint64_t t_ns, std::uint16_t hz) {
  // A change never goes out before one already sent: the speaker plays them in order.
  last_stamp_ns_ = std::max(last_stamp_ns_, t_ns);
  if (speaker_ != nullptr) speaker_->change(last_stamp_ns_, hz);
}

void LiveHost::change(std::uint16_t hz) {
  sounding_hz_ = hz;
  stamp(real_ns_of(clock_ms_), hz);
  if (owed_)
    ahead_.push_back({clock_ms_, hz});
  else
    settled_hz_ = hz;
}

void LiveHost::settled() {
  owed_ = false;
  ahead_.clear();
  settled_hz_ = sounding_hz_;
}

void LiveHost::settle() {
  if (!owed_) return;
  while (clock_.now_ns() < real_ns_of(clock_ms_)) {
    keys_.wait(real_ns_of(clock_ms_));
    hold_while_held();
  }
  settled();
}

void LiveHost::hold_while_held() {
  if (!display_.held()) return;
  const std::uint64_t began = clock_.now_ns();
  // What sounds as the hold begins, and which of the changes stamped ahead fall after it.
  std::size_t due = 0;
  while (due < ahead_.size() && real_ns_of(ahead_[due].clock_ms) <= began)
    settled_hz_ = ahead_[due++].hz;
  ahead_.erase(ahead_.begin(), ahead_.begin() + static_cast<std::ptrdiff_t>(due));
  if (!ahead_.empty() && speaker_ != nullptr && speaker_->cut(began)) {
    last_stamp_ns_ = began;  // the later changes are gone: they are stamped again after the hold
  } else {
    // A speaker that cannot take changes back plays them out; the hold begins after them.
    if (!ahead_.empty()) settled_hz_ = sounding_hz_;
    ahead_.clear();
    if (settled_hz_ != 0) stamp(began, 0);
  }
  while (display_.held()) display_.wait_while_held();
  // No game time passes in a hold: the clock's anchor moves on by the hold's length, so a delay
  // that was cut short goes on for what was left of it, and the tone for what was left of it.
  const std::uint64_t ended = clock_.now_ns();
  anchor_ns_ += ended - began;
  if (settled_hz_ != 0) stamp(ended, settled_hz_);
  for (const Ahead& change : ahead_) stamp(real_ns_of(change.clock_ms), change.hz);
  if (const auto view = shown()) display_.present(*view);
}

bool LiveHost::drawn_already(const ScreenView& view) {
  if (!shown_) return false;
  // The same edition of the console's cells needs no comparison: the game presents at every
  // delay and key check, mostly with nothing written since.
  if (view.edition == 0 || view.edition != shown_->edition) {
    if (!same_cells(view.cells, shown_->cells)) return false;
    shown_->edition = view.edition;  // written again as it was
  }
  return view.cursor_visible == shown_->cursor_visible &&
         (!view.cursor_visible ||
          (view.cursor_column == shown_->cursor_column && view.cursor_row == shown_->cursor_row));
}

std::optional<ScreenView> LiveHost::shown() const {
  if (!shown_) return std::nullopt;
  return ScreenView{shown_->cells, shown_->cursor_column, shown_->cursor_row,
                    shown_->cursor_visible};
}

void LiveHost::present(const ScreenView& view) {
  // A screen that differs waits for its moment, the end of the delays before it; the same one
  // again is on the display already and needs no sleep.
  if (drawn_already(view)) {
    shown_->cursor_column = view.cursor_column;  // a hidden cursor's place may move
    shown_->cursor_row = view.cursor_row;
  } else {
    settle();
    shown_.emplace(
        Shown{view.cells, view.cursor_column, view.cursor_row, view.cursor_visible, view.edition});
  }
  display_.present(view);
  hold_while_held();
}

bool LiveHost::take_keys(KeyQueue& queue) {
  taken_.clear();
  keys_.take(clock_ms_, taken_);
  polled_at_ms_ = clock_ms_;
  if (taken_.empty()) return false;
  if (recorder_ != nullptr) {
    // The console presents before every poll, so the last view is the screen they come to.
    static const screen::Buffer kNothingShown{};
    recorder_->keys(clock_ms_, taken_, shown_ ? shown_->cells : kNothingShown);
  }
  for (const Key& key : taken_) queue.push(key);  // a full queue drops it, as the old keyboard did
  return true;
}

void LiveHost::poll_keys(KeyQueue& queue) {
  hold_while_held();
  // Later polls at the same clock value see the queue as it is: what comes meanwhile is taken
  // at the next clock value, exactly where a replay of the recording takes it.
  if (polled_at_ms_ == clock_ms_) return;
  settle();
  take_keys(queue);
}

bool LiveHost::wait_key(KeyQueue& queue) {
  settle();
  const std::uint64_t started = clock_.now_ns() - anchor_ns_;  // since the anchor
  // A script's key: it comes at its own clock value, however long the sleep really took. A
  // source that stops playing its script meanwhile (the viewer takes a demo over) is waited on
  // as a keyboard from then on, the wait so far counted in.
  for (auto due = keys_.next_due_ms(); due && *due > clock_ms_; due = keys_.next_due_ms()) {
    if (clock_.now_ns() >= real_ns_of(*due)) {
      clock_ms_ = *due;
      anchor_now();
      take_keys(queue);
      return true;
    }
    keys_.wait(real_ns_of(*due));
    hold_while_held();
  }
  if (!keys_.more_to_come()) return false;
  // A keyboard's key: the clock moves on by the time waited, holds left out.
  for (;;) {
    keys_.wait(kNoDeadline);
    hold_while_held();
    const std::uint64_t waited = clock_.now_ns() - anchor_ns_ - started;
    const std::uint64_t ms = std::max<std::uint64_t>(1, (waited + 999'999) / 1'000'000);
    const std::uint64_t before = clock_ms_;
    clock_ms_ = before + ms;
    if (take_keys(queue)) {
      // The game stood still for the player: its next delay counts from now.
      anchor_now();
      return true;
    }
    clock_ms_ = before;  // nothing decoded yet (half an escape sequence, a mouse report)
    polled_at_ms_ = before;
    if (!keys_.more_to_come()) return false;
  }
}

void LiveHost::delay_ms(std::uint16_t ms) {
  hold_while_held();
  const std::uint64_t now = clock_.now_ns();
  const auto stall_ns = static_cast<std::uint64_t>(static_cast<double>(kStallNs) * clock_.rate());
  if (now > real_ns_of(clock_ms_) + stall_ns) {
    settled();  // everything stamped so far is long past
    anchor_now();
  }
  clock_ms_ += ms;
  // The sleep is owed to the next draw of a new screen or the next look at the keys: a tone's
  // end stamped meanwhile goes to the speaker ahead of its time, and a tick sleeps once.
  owed_ = true;
}

double LiveHost::clock_ms_at(std::uint64_t now_ns) const {
  const double since =
      (static_cast<double>(now_ns) - static_cast<double>(real_ns_of(clock_ms_))) / 1e6;
  return std::max(0.0, static_cast<double>(clock_ms_) + since);
}

std::int32_t LiveHost::seconds() {
  return static_cast<std::int32_t>(start_seconds_ + static_cast<std::uint32_t>(clock_ms_ / 1000));
}

void LiveHost::sound(std::uint16_t hz) {
  // The old speaker could not sound 18 Hz or less; such a call leaves the tone as it was.
  if (speaker::audible(hz)) change(hz);
}

void LiveHost::nosound() {
  change(0);
}

void LiveHost::silence() {
  if (sounding_hz_ != 0) stamp(clock_.now_ns(), 0);
  sounding_hz_ = 0;
}

}  // namespace platform::live
