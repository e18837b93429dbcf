// The few terminfo facts the terminal front end needs, read apart from curses' screen handling
// (the terminfo header defines hundreds of lowercase macros, kept out of every other file).
#pragma once

#include <string>

#include "platform/text/painter.h"

namespace platform::terminal {

struct TerminfoFacts {
  bool known = false;        // TERM names an entry of the terminfo database
  bool addressable = false;  // it can move the cursor
  int colours = -1;          // -1: no colours
};

// Looks TERM up without starting curses or writing anything.
TerminfoFacts look_up_terminal(const char* term);

// For the running curses terminal: the strings the painter draws with.
text::TerminalStrings running_terminal_strings();

// For the running curses terminal: the bytes that leave attributes, show the cursor and leave
// the alternate screen, written by the crash handler where nothing else can run.
std::string crash_reset_string();

}  // namespace platform::terminal
