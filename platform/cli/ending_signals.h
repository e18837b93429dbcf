// How a program ends by a signal from outside: each signal whose default action ends the process,
// but those of a crash, ends it through its normal path (a live game's RunEnded kSignal, the
// screen given back, the recording kept; a tool's half-made files removed), and then the program
// ends by that very signal, so that whoever started it learns how it ended.
//
// The terminal catches them with handlers of its own (platform/terminal/signals.h), beside the
// crash signals that must put the terminal back in the handler. A front end with no terminal to
// put back (the window) leaves them to a live::SignalWatch (platform/live/signal_watch.h);
// zmyrk-replay to clean_up_on_signals (clean_up.h).
#pragma once

#include <vector>

namespace platform::cli {

// The ending signals: SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2,
// SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO, SIGSTKFLT, SIGPWR and the real-time signals. Not
// SIGKILL, which nobody can catch, nor the crash signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT, SIGSYS, SIGTRAP).
std::vector<int> ending_signals();
// True when the process was started with the signal ignored (nohup's SIGHUP, a background job's
// SIGINT): it stays ignored, and ends nothing.
bool started_ignored(int sig);

}  // namespace platform::cli
