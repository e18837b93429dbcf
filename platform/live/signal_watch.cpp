#include "platform/live/signal_watch.h"

#include <pthread.h>
#include <signal.h>

#include <system_error>
#include <utility>

#include "platform/cli/ending_signals.h"

namespace platform::live {

SignalWatch::~SignalWatch() {
  release();
}

bool SignalWatch::block() {
  sigemptyset(&signals_);
  // Blocked, an ignored signal would be queued for sigwait after all (the kernel never drops a
  // blocked signal): those are left alone.
  for (const int sig : cli::ending_signals())
    if (!cli::started_ignored(sig)) {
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
