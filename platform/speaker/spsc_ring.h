// A fixed ring for one producer thread and one consumer thread, with no lock: the game thread
// must never wait for the sound card, and the audio callback must never wait for the game.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>

namespace platform::speaker {

template <typename T, std::size_t kCapacity>
class SpscRing {
  static_assert(kCapacity >= 2 && (kCapacity & (kCapacity - 1)) == 0, "a power of two");

 public:
  // Producer only. Returns false, storing nothing, when the ring is full.
  bool push(const T& item) {
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    if (tail - head_.load(std::memory_order_acquire) == kCapacity) return false;
    slots_[tail & (kCapacity - 1)] = item;
    tail_.store(tail + 1, std::memory_order_release);
    return true;
  }

  // Consumer only: the oldest item, or nullptr when there is none. It stays valid until pop().
  const T* front() const {
    const std::size_t head = head_.load(std::memory_order_relaxed);
    if (head == tail_.load(std::memory_order_acquire)) return nullptr;
    return &slots_[head & (kCapacity - 1)];
  }

  // Consumer only: the item `i` places behind the oldest, or nullptr past the newest.
  const T* peek(std::size_t i) const {
    const std::size_t head = head_.load(std::memory_order_relaxed);
    if (tail_.load(std::memory_order_acquire) - head <= i) return nullptr;
    return &slots_[(head + i) & (kCapacity - 1)];
  }

  // Consumer only; the ring must not be empty.
  void pop() { head_.store(head_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

  // Either side; exact only from the consumer (or once the producer is done).
  bool empty() const {
    return head_.load(std::memory_order_acquire) == tail_.load(std::memory_order_acquire);
  }

 private:
  // Each index on its own cache line, so the two threads do not bounce one line between them.
  alignas(64) std::atomic<std::size_t> head_{0};  // next to read, written by the consumer
  alignas(64) std::atomic<std::size_t> tail_{0};  // next to write, written by the producer
  alignas(64) std::array<T, kCapacity> slots_{};
};

}  // namespace platform::speaker
