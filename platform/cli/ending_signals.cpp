#include "platform/cli/ending_signals.h"

#include <signal.h>

namespace platform::cli {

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

}  // namespace platform::cli
