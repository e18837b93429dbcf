// The window as a live front end (platform/live/front_end.h).
#pragma once

#include <memory>
#include <string>

#include "platform/live/front_end.h"

namespace platform::window {

// Opens the window, not shown before the game's first present (SdlWindow::open): before the
// speaker, so that its threads leave the ending signals to the window's watch.
std::unique_ptr<live::FrontEnd> open_front_end(const live::FrontEndOptions& options,
                                               std::string& why_not);

}  // namespace platform::window
