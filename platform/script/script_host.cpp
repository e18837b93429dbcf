#include "platform/script/script_host.h"

#include <algorithm>
#include <utility>

namespace platform::script {

ScriptHost::ScriptHost(std::vector<ScriptedKey> keys, std::int32_t start_seconds,
                       std::vector<ScreenMark> marks)
    : keys_(std::move(keys)), start_seconds_(start_seconds), check_(std::move(marks)) {}

void ScriptHost::present(const ScreenView& view) {
  ++presents_;
  shown_ = &view.cells;
  if (on_present) on_present(view);
}

void ScriptHost::poll_keys(KeyQueue& queue) {
  std::size_t due = next_;
  while (due < keys_.size() && keys_[due].at_ms <= clock_ms_) ++due;
  if (due == next_) return;
  // The console presents before every poll: the screen the keys are taken on.
  static const screen::Buffer kNothingShown{};
  check_.taken(clock_ms_, due - next_, shown_ != nullptr ? *shown_ : kNothingShown);
  // Keys that arrive while the queue is full are lost, as on the old keyboard.
  while (next_ < due) queue.push(keys_[next_++].key);
}

bool ScriptHost::wait_key(KeyQueue& queue) {
  if (next_ >= keys_.size() && !(on_starve && on_starve() && next_ < keys_.size())) return false;
  if (keys_[next_].at_ms > clock_ms_) clock_ms_ = keys_[next_].at_ms;
  poll_keys(queue);
  return true;
}

void ScriptHost::feed(Key key, std::uint64_t delay_ms) {
  // Later keys never arrive before earlier ones.
  const std::uint64_t at = std::max(clock_ms_ + delay_ms, keys_.empty() ? 0 : keys_.back().at_ms);
  keys_.push_back({at, key});
}

void ScriptHost::delay_ms(std::uint16_t ms) {
  clock_ms_ += ms;
}

std::int32_t ScriptHost::seconds() {
  return static_cast<std::int32_t>(start_seconds_ + static_cast<std::int64_t>(clock_ms_ / 1000));
}

void ScriptHost::sound(std::uint16_t hz) {
  tones_.push_back({clock_ms_, hz, true});
}
void ScriptHost::nosound() {
  tones_.push_back({clock_ms_, 0, false});
}

}  // namespace platform::script
