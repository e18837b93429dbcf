// The strings of the xterm-256color terminal type, as its terminfo entry holds them, for a
// painter that draws for a terminal it never runs on (a cast played back later). Colours 0..15
// become SGR 30..37 and 90..97 (backgrounds 40..47 and 100..107), the indexed colours of the
// player's theme.
#pragma once

#include "platform/text/painter.h"

namespace platform::text {

TerminalStrings xterm_256color_strings();

}  // namespace platform::text
