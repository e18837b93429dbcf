// A thread of its own that takes the ending signals (platform/cli/ending_signals.h) for a front
// end with no terminal to put back (the window): each ends the run through RunEnded kSignal, and
// the program then ends by that very signal.
#pragma once

#include <atomic>
#include <csignal>
#include <functional>
#include <thread>

namespace platform::live {

// A thread of its own that takes the ending signals with sigwait, for a front end whose game
// thread sleeps where a signal handler could not wake it (SDL's event wait).
class SignalWatch {
 public:
  SignalWatch() = default;
  ~SignalWatch();  // stops the watch, then lets the signals through again (see release)
  SignalWatch(const SignalWatch&) = delete;
  SignalWatch& operator=(const SignalWatch&) = delete;

  // Blocks the ending signals (but those started ignored) in the calling thread, and so in
  // every thread it starts from now on: call it before anything starts threads. False when it
  // cannot.
  bool block();
  // Starts the thread that waits for them. `wake` is called on that thread after each one, to
  // wake the game thread wherever it sleeps. False when the thread cannot be started.
  bool start(std::function<void()> wake);
  // Stops the watch and puts the calling thread's signal mask back as it was before block(): a
  // signal that came after the watch stopped (or that was meant for the game thread itself, a
  // write's SIGPIPE) is delivered now and ends the program by its default action.
  void release();

  // The first ending signal taken, 0 for none.
  int caught() const { return caught_.load(); }

 private:
  sigset_t signals_{};
  sigset_t saved_mask_{};
  bool blocked_ = false;
  int stop_signal_ = 0;  // one of the signals, sent by release to the watch's own thread
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> caught_{0};
};

}  // namespace platform::live
