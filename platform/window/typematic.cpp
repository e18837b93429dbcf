#include "platform/window/typematic.h"

namespace platform::window {

void Typematic::press(int id, std::optional<Key> key, std::uint64_t now_ns) {
  key_ = key;
  id_ = id;
  due_ns_ = now_ns + kDelayNs;
}

void Typematic::release(int id) {
  if (key_ && id == id_) key_.reset();
}

void Typematic::take(std::uint64_t now_ns, std::vector<Key>& out) {
  for (int n = 0; key_ && now_ns >= due_ns_ && n < kMostAtOnce; ++n) {
    out.push_back(*key_);
    due_ns_ += kPeriodNs;
  }
  // Further behind than that: the queue would have dropped the rest anyway.
  if (key_ && now_ns >= due_ns_) due_ns_ = now_ns + kPeriodNs;
}

}  // namespace platform::window
