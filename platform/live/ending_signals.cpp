#include "platform/live/ending_signals.h"

#include <pthread.h>
#include <signal.h>

#include <system_error>
#include <utility>

namespace platform::live {

std::vector<int> ending_signals() {
  std::vector<int> signals = {SIGTERM,   SIGHUP,  SIGINT,  SIGQUIT,   SIGPIPE,
                              SIGALRM,   SIGUSR1, SIGUSR2, SIGXCPU,   SIGXFSZ,
                              SIGVTALRM, SIGPROF, SIGIO,   SIGSTKFLT, SIGPWR};
  // The real-time signals run from SIGRTMIN to SIGRTMAX, known only at run time.
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) signals.push_back(sig);
  return signals;
}

bool started_ignored(int sig) {
  struct sigaction current {};
  return sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

SignalWatch::~SignalWatch() {
  release();
}

bool SignalWatch::block() {
  sigemptyset(&signals_);
  // Blocked, an ignored signal would be queued for sigwait after all (the kernel never drops a
  // blocked signal): those are left alone.
  for (const int sig : ending_signals())
    if (!started_ignored(sig)) {
      sigaddset(&signals_, sig);
      if (stop_signal_ == 0) stop_signal_ = sig;
    }
  if (pthread_sigmask(SIG_BLOCK, &signals_, &saved_mask_) != 0) return false;
  blocked_ = true;
  return true;
}

bool SignalWatch::start(std::function<void()> wake) {
  if (!blocked_) return false;
  if (stop_signal_ == 0) return true;  // every one of them ignored: nothing to watch for
  try {
    // Started with the signals blocked (block), as sigwait wants them.
    thread_ = std::thread([this, wake = std::move(wake)] {
      for (;;) {
        int sig = 0;
        if (sigwait(&signals_, &sig) != 0) continue;
        if (stopping_.load()) return;
        int none = 0;
        caught_.compare_exchange_strong(none, sig);
        wake();
      }
    });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void SignalWatch::release() {
  if (thread_.joinable()) {
    stopping_.store(true);
    pthread_kill(thread_.native_handle(), stop_signal_);  // taken by its sigwait, no further
    thread_.join();
  }
  if (blocked_) pthread_sigmask(SIG_SETMASK, &saved_mask_, nullptr);
  blocked_ = false;
}

}  // namespace platform::live
