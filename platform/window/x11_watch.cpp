#include "platform/window/x11_watch.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <atomic>

namespace platform::window {
namespace {

// Xlib's handlers are plain functions: what they need lives here.
::Window g_window = 0;
Uint32 g_wake_event = 0;
std::atomic<bool> g_window_gone{false};
XErrorHandler g_previous_error = nullptr;
XIOErrorHandler g_previous_io_error = nullptr;

int on_error(Display* display, XErrorEvent* error) {
  // A request about our window that finds no such window any more: it was destroyed under us.
  // Every later one fails the same way, on SDL's connection and on the second one it sends its
  // own wake-ups through.
  if (g_window != 0 && error->resourceid == g_window &&
      (error->error_code == BadWindow || error->error_code == BadDrawable)) {
    if (!g_window_gone.exchange(true)) {
      SDL_Event wake{};
      wake.type = g_wake_event;
      SDL_PushEvent(&wake);
    }
    return 0;
  }
  return g_previous_error != nullptr ? g_previous_error(display, error) : 0;
}

[[noreturn]] int on_io_error(Display*) {
  constexpr char kLine[] = "zmyrk: the connection to the display is lost\n";
  [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, kLine, sizeof kLine - 1);
  _exit(0);
}

}  // namespace

void X11Watch::start(SDL_Window* window, std::uint32_t wake_event) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
  g_window = info.info.x11.window;
  g_wake_event = wake_event;
  g_window_gone.store(false);
  g_previous_error = XSetErrorHandler(on_error);
  g_previous_io_error = XSetIOErrorHandler(on_io_error);
  display_fd_ = ConnectionNumber(info.info.x11.display);
  started_ = true;
}

X11Watch::~X11Watch() {
  if (!started_) return;
  XSetErrorHandler(g_previous_error);
  XSetIOErrorHandler(g_previous_io_error);
  g_window = 0;
}

bool X11Watch::window_gone() const {
  return g_window_gone.load();
}

}  // namespace platform::window
