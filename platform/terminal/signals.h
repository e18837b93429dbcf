// The signals of a game running in the terminal. Everything a handler may touch lives in static
// storage and every handler is async-signal-safe: the handlers only note the signal and wake the
// game's poll through a self-pipe (a signal may land on the audio thread, where no system call of
// the game's thread would be interrupted). A crash cannot wait for the normal path: its handler
// puts the terminal modes back and writes a reset string prepared in advance, then dies of it.
#pragma once

#include <termios.h>

#include <string_view>

namespace platform::terminal {

// Installs handlers for SIGTERM, SIGHUP, SIGINT and SIGQUIT (end the run through the normal
// path), SIGWINCH (resize) and the crash signals. `saved` is the terminal's modes from before
// curses started, `reset` the bytes that bring the display back (at most 511 are kept). Returns
// false when the self-pipe cannot be made.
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

}  // namespace platform::terminal
