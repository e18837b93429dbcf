// A window that vanishes under the game. On X11, when another client destroys the window (a
// window manager's kill, xdotool windowclose) SDL's next requests about it fail, and when the
// server goes away the connection breaks; Xlib's default handlers would print their own report
// and exit(1) from inside SDL. The watch takes both over, for the process (every connection to
// the server in it is SDL's):
// - the window destroyed: noted for the game thread, woken with an SDL event wherever it
//   sleeps, which ends the run as the close button does (RunEnded kHangup);
// - the connection lost: Xlib's I/O error handler must not return (Xlib exits when it does),
//   and any of SDL's connections may be the first to find the server gone, deep inside SDL.
//   The program ends there as the close button would end it: one line that says why, status 0.
//   Nothing is lost: a recording has every key on disk as it is played.
#pragma once

#include <cstdint>

struct SDL_Window;

namespace platform::window {

class X11Watch {
 public:
  X11Watch() = default;
  ~X11Watch();  // Xlib's handlers as they were
  X11Watch(const X11Watch&) = delete;
  X11Watch& operator=(const X11Watch&) = delete;

  // Watches the window (nothing when SDL's video driver is not X11); wake_event is pushed to
  // SDL's queue once it is destroyed. One window at a time.
  void start(SDL_Window* window, std::uint32_t wake_event);
  // The window has been destroyed by another client. SDL's video is then best left as it is:
  // undoing it sends requests that fail, whose errors come after SDL has put Xlib's default
  // handler back.
  bool window_gone() const;
  // The file descriptor of the connection to the display, for a thread that sleeps on it; -1
  // when SDL's video is not X11's.
  int display_fd() const { return display_fd_; }

 private:
  bool started_ = false;
  int display_fd_ = -1;
};

}  // namespace platform::window
