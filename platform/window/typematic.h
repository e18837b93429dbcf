// The PC keyboard's typematic repeat, as it started up: a key held down repeats 500 ms after it
// went down and then 10.9 times a second, for as long as it is held. Only the key that went down
// last repeats; any other key going down stops it, even one without a code (a Shift, say). The
// repeats come at the keyboard's pace, however late they are read. Pure: times come from the
// caller.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "platform/key_queue.h"

namespace platform::window {

class Typematic {
 public:
  static constexpr std::uint64_t kDelayNs = 500'000'000;
  static constexpr std::uint64_t kPeriodNs = 91'743'119;  // 1 / 10.9 s
  static constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();
  // Repeats handed out at one read at the most: more than the key queue holds.
  static constexpr int kMostAtOnce = 16;

  // The physical key `id` went down at now_ns, giving `key` (nothing: a key without a code).
  void press(int id, std::optional<Key> key, std::uint64_t now_ns);
  // The physical key `id` came up.
  void release(int id);
  // Every key up (the window lost the keyboard).
  void release_all() { key_.reset(); }
  // Appends the repeats due by now_ns.
  void take(std::uint64_t now_ns, std::vector<Key>& out);
  // When the next repeat is due, or kNever.
  std::uint64_t next_ns() const { return key_ ? due_ns_ : kNever; }

 private:
  std::optional<Key> key_;
  int id_ = 0;
  std::uint64_t due_ns_ = 0;
};

}  // namespace platform::window
