// The terminal as a live front end (platform/live/front_end.h).
#pragma once

#include <memory>
#include <string>

#include "platform/live/front_end.h"

namespace platform::terminal {

// Says why the game cannot run on this process's terminal (terminal_unusable), drawing
// nothing; curses starts at start().
std::unique_ptr<live::FrontEnd> open_front_end(const live::FrontEndOptions& options,
                                               std::string& why_not);

}  // namespace platform::terminal
