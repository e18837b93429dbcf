// The signals of a game running in the terminal. Everything a handler may touch lives in static
// storage and every handler is async-signal-safe: the handlers only note the signal and wake the
// game's poll through a self-pipe (a signal may land on the audio thread, where no system call of
// the game's thread would be interrupted). A crash cannot wait for the normal path: its handler
// puts the terminal modes back and writes a reset string prepared in advance, then dies of it.
#pragma once

#include <termios.h>

#include <string_view>

namespace platform::terminal {

// Installs handlers for every signal whose default action ends the process: the crash signals
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP) restore the terminal in the
// handler and die of the signal; the ending signals (platform/cli/ending_signals.h) end the run
// through the normal path. Also SIGWINCH (resize), SIGTSTP (suspend) and SIGCONT (continued). A
// signal the process was started with ignored (nohup's SIGHUP, a background job's SIGINT) stays
// ignored. `saved` is the terminal's modes from before curses started, `reset` the bytes that
// bring the display back (at most 511 are kept). Returns false when the self-pipe cannot be
// made.
bool install_signal_handlers(const termios& saved, std::string_view reset);
// Puts the previous handlers back and closes the self-pipe.
void remove_signal_handlers();

// Read end of the self-pipe: readable after any of the handled signals.
int signal_wake_fd();
void drain_signal_wakes();

// The first ending signal caught since the handlers were installed, 0 for none.
int ending_signal();
// True once after one or more SIGWINCH.
bool take_resize();
// True once after one or more SIGTSTP from outside (a kill, not the keyboard: the terminal is
// raw, Ctrl+Z arrives as a byte).
bool take_stop_request();
// True once after one or more SIGCONT.
bool take_continued();
// False when the process was started with SIGTSTP ignored: no job control, nobody to continue
// a stopped game, so it must not stop.
bool can_stop();
// Stops the process (its whole process group, as the terminal's suspend key would) until it is
// continued, then returns. Call with the terminal restored.
void stop_until_continued();

}  // namespace platform::terminal
