// The painter's picture into the window's own pixels, and only the rectangles drawn handed to the
// window system. On X11 (a true-colour visual of 32-bit pixels) by ourselves, with no wait for
// the server (x11_output.h); elsewhere SDL's window surface, drawn straight when it is 32 bits a
// pixel (every desktop now), through a canvas converted rectangle by rectangle when not.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/window/painter.h"
#include "platform/window/x11_output.h"
#include "screen/vga.h"

struct SDL_Window;
struct SDL_Surface;

namespace platform::window {

class WindowSurface {
 public:
  // Draws what the painter finds different from the window's pixels (everything on a surface it
  // has not drawn into yet) and updates those parts of the window; `drawn` holds the rectangles.
  // False when the surface could not be locked (nothing drawn). Throws std::runtime_error when
  // the window has no surface.
  bool paint(SDL_Window* window, Painter& painter, screen::vga::Phase phase,
             std::vector<Rect>& drawn);
  // The window's pixels are all there, only not on the screen (an expose): shows them again,
  // whole, and gives their count. 0 when the surface is not the one last painted: then the
  // painter must draw everything again.
  std::uint64_t show_again(SDL_Window* window);
  // Lets go of what it holds of the window system: before the window is destroyed.
  void release() { x11_.reset(); }

 private:
  bool paint_x11(SDL_Window* window, Painter& painter, screen::vga::Phase phase,
                 std::vector<Rect>& drawn);

  bool x11_tried_ = false;
  std::unique_ptr<X11Output> x11_;
  SDL_Surface* surface_ = nullptr;  // the surface last painted
  int width_ = 0, height_ = 0;
  std::vector<std::uint32_t> canvas_;  // for a surface that is not 32 bits a pixel
};

}  // namespace platform::window
