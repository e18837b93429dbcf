// The screen as plain terminal text: the last frame written out with colours once curses has
// ended, so the game's final screen stays above the shell prompt.
#pragma once

#include <cstdint>
#include <string>

#include "platform/text/colours.h"
#include "screen/buffer.h"

namespace platform::terminal {

// The frame as UTF-8 rows with SGR colour changes, each row cut to max_columns, reset to the
// default colours and ended with a newline.
std::string frame_as_text(const screen::Buffer& cells, text::ColourDepth depth, int max_columns);

// The SGR sequence that selects an attribute byte's colours at this depth.
std::string sgr_for(std::uint8_t attribute, text::ColourDepth depth);

}  // namespace platform::terminal
