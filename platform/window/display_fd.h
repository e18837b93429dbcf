// The file descriptor of a window's connection to its display, for a thread that sleeps on it:
// X11's socket, or -1 where SDL's video is another (Wayland's, say). Apart from the window
// because Xlib's headers define names (KeyPress, Window) the window's own code uses.
#pragma once

struct SDL_Window;

namespace platform::window {

int display_fd(SDL_Window* window);

}  // namespace platform::window
