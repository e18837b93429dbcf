#include "platform/window/surface.h"

#include <SDL.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace platform::window {
namespace vga = screen::vga;

bool WindowSurface::paint_x11(SDL_Window* window, Painter& painter, vga::Phase phase,
                              std::vector<Rect>& drawn) {
  int width = 0, height = 0;
  SDL_GetWindowSize(window, &width, &height);
  if (x11_->fit(width, height)) painter.invalidate();  // a new picture: nothing of it drawn
  drawn.clear();
  painter.paint(phase, x11_->target(), drawn);
  if (!drawn.empty()) x11_->put(drawn);
  return true;
}

bool WindowSurface::paint(SDL_Window* window, Painter& painter, vga::Phase phase,
                          std::vector<Rect>& drawn) {
  if (!x11_tried_) {
    x11_tried_ = true;
    x11_ = X11Output::open(window);
  }
  if (x11_) return paint_x11(window, painter, phase, drawn);
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface == nullptr) {
    std::string why = std::string("the window cannot be drawn: ") + SDL_GetError();
    std::replace(why.begin(), why.end(), '\n', ' ');
    throw std::runtime_error(why);
  }
  if (surface != surface_ || surface->w != width_ || surface->h != height_) {
    painter.invalidate();  // a new surface: its pixels are not ours yet
    surface_ = surface;
    width_ = surface->w;
    height_ = surface->h;
  }
  const SDL_PixelFormat* format = surface->format;
  const bool direct = format->BytesPerPixel == 4;
  Target target;
  target.width = surface->w;
  target.height = surface->h;
  if (direct) {
    target.pitch = surface->pitch;
    for (int i = 0; i < 16; ++i) {
      const std::uint32_t rgb = vga::palette()[static_cast<std::size_t>(i)];
      target.colours[static_cast<std::size_t>(i)] =
          SDL_MapRGB(format, static_cast<Uint8>(rgb >> 16), static_cast<Uint8>(rgb >> 8),
                     static_cast<Uint8>(rgb));
    }
  } else {
    canvas_.resize(static_cast<std::size_t>(surface->w) * static_cast<std::size_t>(surface->h));
    target.pixels = canvas_.data();
    target.pitch = surface->w * 4;
    for (int i = 0; i < 16; ++i)
      target.colours[static_cast<std::size_t>(i)] =
          0xFF000000u | vga::palette()[static_cast<std::size_t>(i)];
  }
  drawn.clear();
  const bool lock = SDL_MUSTLOCK(surface);
  if (lock && SDL_LockSurface(surface) != 0) return false;
  if (direct) target.pixels = static_cast<std::uint32_t*>(surface->pixels);
  painter.paint(phase, target, drawn);
  if (!direct) {
    for (const Rect& r : drawn) {
      auto* to = static_cast<std::uint8_t*>(surface->pixels) +
                 static_cast<std::ptrdiff_t>(r.y) * surface->pitch + r.x * format->BytesPerPixel;
      const std::uint32_t* from = canvas_.data() + static_cast<std::size_t>(r.y) * surface->w + r.x;
      SDL_ConvertPixels(r.w, r.h, SDL_PIXELFORMAT_ARGB8888, from, target.pitch, format->format, to,
                        surface->pitch);
    }
  }
  if (lock) SDL_UnlockSurface(surface);
  if (drawn.empty()) return true;
  std::vector<SDL_Rect> rects;
  rects.reserve(drawn.size());
  for (const Rect& r : drawn) rects.push_back(SDL_Rect{r.x, r.y, r.w, r.h});
  SDL_UpdateWindowSurfaceRects(window, rects.data(), static_cast<int>(rects.size()));
  return true;
}

std::uint64_t WindowSurface::show_again(SDL_Window* window) {
  if (x11_) {
    int width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
    if (width != x11_->width() || height != x11_->height() || width == 0 || height == 0) return 0;
    x11_->put({Rect{0, 0, width, height}});
    return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
  }
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface == nullptr || surface != surface_ || surface->w != width_ || surface->h != height_)
    return 0;
  SDL_UpdateWindowSurface(window);
  return static_cast<std::uint64_t>(surface->w) * static_cast<std::uint64_t>(surface->h);
}

}  // namespace platform::window
