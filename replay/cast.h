// A terminal cast (asciicast version 2) of every screen of a replay: the bytes the painter the
// terminal draws with (platform/text) writes for an 80 x 25 xterm-256color terminal, at each
// present's virtual time, in the 16 indexed colours only, so that a player with the cast's
// theme shows the VGA colours exactly. Blinking text stays in its visible phase, the cursor
// stays hidden, and the bottom right cell is written without scrolling (the terminal waits to
// wrap there). With the gloss (SinkStart::gloss), the terminal is 80 x 26 and its last row the
// gloss strip, as zmyrk --gloss draws it under the screen.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "replay/frames.h"

namespace replay {

// The "theme" member of the header: the default colours and the 16 colours in the order of the
// terminal's colour indices.
std::string cast_theme_json();

// The header's timestamp is start.seconds, its title start.title.
std::unique_ptr<FrameSink> open_cast(const std::string& path, const SinkStart& start,
                                     std::string& why);

}  // namespace replay
