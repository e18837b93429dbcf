// The keyboard queue shared by every host: keys wait here in arrival order until the game's
// getch takes them, one code per call.
#pragma once

#include <cstdint>
#include <deque>

namespace platform {

// One key press. An extended key (a key without a character: arrows, F-keys, Home...) is one
// key of the queue and reaches getch as 0, then its PC scan code in `code`.
struct Key {
  std::uint8_t code = 0;
  bool extended = false;
  friend bool operator==(const Key&, const Key&) = default;
};

class KeyQueue {
 public:
  static constexpr std::size_t kCapacity = 15;  // a key that arrives while 15 wait is dropped

  // Returns false (and drops the key) when the queue is full.
  bool push(Key key);
  bool empty() const { return keys_.empty(); }
  std::size_t size() const { return keys_.size(); }
  // Next code for getch; the queue must not be empty. An extended key yields 0 first and
  // leaves the queue only when its scan code is taken.
  std::uint8_t take_code();
  // The break check: a plain Ctrl+C (code 3) waiting anywhere in the queue.
  bool holds_break() const;

 private:
  std::deque<Key> keys_;
  bool half_taken_ = false;  // the front key's 0 has gone, its scan code is still to come
};

}  // namespace platform
