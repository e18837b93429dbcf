/*
 * Hands out waiting keys as single codes, in arrival order, splitting an extended key over two
 * calls.
 */
#include "platform/key_queue.h"

#include <algorithm>

namespace platform {

bool KeyQueue::push(Key key) {
  if (keys_.size() >= kCapacity) return false;
  keys_.push_back(key);
  return true;
}

std::uint8_t KeyQueue::take_code() {
  const Key front = keys_.front();
  // The key stays in front after its 0: {72, extended} yields 0, then 72.
  if (front.extended && !half_taken_) {
    half_taken_ = true;
    return 0;
  }
  half_taken_ = false;
  keys_.pop_front();
  return front.code;
}

bool KeyQueue::holds_break() const {
  return std::any_of(keys_.begin(), keys_.end(),
                     [](const Key& k) { return !k.extended && k.code == 3; });
}

}  // namespace platform
