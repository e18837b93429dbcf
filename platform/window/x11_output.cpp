#include "platform/window/x11_output.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <bit>

#include "screen/vga.h"

namespace platform::window {

struct X11Output::Handles {
  Display* display = nullptr;
  ::Window window = 0;
  Visual* visual = nullptr;
  int depth = 0;
  GC gc = nullptr;
  XImage* image = nullptr;  // over pixels_, which it does not own

  void drop_image() {
    if (image == nullptr) return;
    image->data = nullptr;  // the pixels are the vector's
    XDestroyImage(image);
    image = nullptr;
  }
};

namespace {

// An 8-bit channel placed under a visual's mask: 0xFF0000 takes it as it is, 16 bits from
// 0xF800, and so on.
unsigned long channel(unsigned value, unsigned long mask) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const int bits = std::popcount(mask);
  const unsigned long scaled =
      bits >= 8 ? static_cast<unsigned long>(value) << (bits - 8) : value >> (8 - bits);
  return (scaled << shift) & mask;
}

bool has_32_bit_pixels(Display* display, int depth) {
  int count = 0;
  XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
  bool found = false;
  for (int i = 0; i < count; ++i)
    if (formats[i].depth == depth) found = formats[i].bits_per_pixel == 32;
  if (formats != nullptr) XFree(formats);
  return found;
}

}  // namespace

std::unique_ptr<X11Output> X11Output::open(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
    return nullptr;
  Display* display = info.info.x11.display;
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, info.info.x11.window, &attributes) == 0) return nullptr;
  Visual* visual = attributes.visual;
  // A direct-colour visual is SDL's choice where the server offers one: SDL gives the window a
  // colour map that leaves every channel as it is, so its pixels are true colour's.
  if (visual == nullptr || (visual->c_class != TrueColor && visual->c_class != DirectColor) ||
      !has_32_bit_pixels(display, attributes.depth))
    return nullptr;

  std::unique_ptr<X11Output> out(new X11Output());
  out->x_ = std::make_unique<Handles>();
  Handles& x = *out->x_;
  x.display = display;
  x.window = info.info.x11.window;
  x.visual = visual;
  x.depth = attributes.depth;
  x.gc = XCreateGC(display, x.window, 0, nullptr);
  if (x.gc == nullptr) return nullptr;
  for (std::size_t i = 0; i < out->colours_.size(); ++i) {
    const std::uint32_t rgb = screen::vga::palette()[i];
    out->colours_[i] = static_cast<std::uint32_t>(channel((rgb >> 16) & 0xFF, visual->red_mask) |
                                                  channel((rgb >> 8) & 0xFF, visual->green_mask) |
                                                  channel(rgb & 0xFF, visual->blue_mask));
  }
  return out;
}

X11Output::~X11Output() {
  if (!x_) return;
  x_->drop_image();
  if (x_->gc != nullptr) XFreeGC(x_->display, x_->gc);
}

bool X11Output::fit(int width, int height) {
  if (x_->image != nullptr && width == width_ && height == height_) return false;
  x_->drop_image();
  width_ = width > 0 ? width : 0;
  height_ = height > 0 ? height : 0;
  pixels_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0);
  if (width_ == 0 || height_ == 0) return true;
  x_->image = XCreateImage(x_->display, x_->visual, static_cast<unsigned>(x_->depth), ZPixmap, 0,
                           reinterpret_cast<char*>(pixels_.data()), static_cast<unsigned>(width_),
                           static_cast<unsigned>(height_), 32, width_ * 4);
  if (x_->image != nullptr) {
    // The pixels are this machine's words; Xlib turns them round for a server of the other order.
    x_->image->byte_order = std::endian::native == std::endian::little ? LSBFirst : MSBFirst;
    XInitImage(x_->image);
  }
  return true;
}

Target X11Output::target() {
  Target target;
  target.pixels = pixels_.data();
  target.pitch = width_ * 4;
  target.width = width_;
  target.height = height_;
  target.colours = colours_;
  return target;
}

void X11Output::put(const std::vector<Rect>& rects) {
  if (x_->image == nullptr) return;
  for (const Rect& r : rects)
    XPutImage(x_->display, x_->window, x_->gc, x_->image, r.x, r.y, r.x, r.y,
              static_cast<unsigned>(r.w), static_cast<unsigned>(r.h));
  XFlush(x_->display);
}

}  // namespace platform::window
