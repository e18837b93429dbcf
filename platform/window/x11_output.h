// The window's pixels sent to the X server by ourselves, where SDL's video is X11's: a picture of
// our own in client memory, and each rectangle drawn put into the window with XPutImage, the
// requests flushed with no wait for a reply (the server draws them in the order they come).
// SDL's window surface would end every update with a round trip to the server: the game thread
// waiting on the server each tick.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/window/painter.h"

struct SDL_Window;

namespace platform::window {

class X11Output {
 public:
  // For a window on X11 whose visual is true (or direct) colour in 32-bit pixels; null when the
  // window is not (SDL's window surface then serves).
  static std::unique_ptr<X11Output> open(SDL_Window* window);
  ~X11Output();  // frees the server's and the client's parts; call it while the display is open
  X11Output(const X11Output&) = delete;
  X11Output& operator=(const X11Output&) = delete;

  // The picture, at the window's size: true when it is new (its pixels not drawn yet).
  bool fit(int width, int height);
  Target target();
  // Puts the rectangles of the picture into the window and flushes the requests.
  void put(const std::vector<Rect>& rects);
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  X11Output() = default;

  struct Handles;  // Xlib's, kept out of this header
  std::unique_ptr<Handles> x_;
  std::array<std::uint32_t, 16> colours_{};
  std::vector<std::uint32_t> pixels_;
  int width_ = 0, height_ = 0;
};

}  // namespace platform::window
