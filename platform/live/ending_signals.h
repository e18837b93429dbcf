// How a live game ends by a signal from outside, the same in every front end: each signal whose
// default action ends the process, but those of a crash, ends the run through its normal path
// (RunEnded kSignal, the screen given back, the recording kept), and then the program ends by
// that very signal, so that whoever started it learns how it ended.
//
// The terminal catches them with handlers of its own (platform/terminal/signals.h), beside the
// crash signals that must put the terminal back in the handler. A front end with no terminal to
// put back (the window) leaves them to a SignalWatch.
#pragma once

#include <atomic>
#include <csignal>
#include <functional>
#include <thread>
#include <vector>

namespace platform::live {

// The ending signals: SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2,
// SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO, SIGSTKFLT, SIGPWR and the real-time signals. Not
// SIGKILL, which nobody can catch, nor the crash signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT, SIGSYS, SIGTRAP).
std::vector<int> ending_signals();
// True when the process was started with the signal ignored (nohup's SIGHUP, a background job's
// SIGINT): it stays ignored, and ends nothing.
bool started_ignored(int sig);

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
