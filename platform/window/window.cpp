#include "platform/window/window.h"

#include <SDL.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>

#include "platform/window/key_map.h"

namespace platform::window {
namespace vga = screen::vga;
namespace {

constexpr std::uint64_t kMs = 1'000'000;
// A delay's last stretch is slept on the monotonic clock: SDL's wait counts whole milliseconds.
constexpr std::uint64_t kPreciseNs = 2 * kMs;
// A take this soon after a wait read the window's events finds nothing new to read.
constexpr std::uint64_t kFreshNs = 500'000;
// How often SDL is asked to read the game controllers: while one is plugged in, and to find one.
constexpr std::uint64_t kPadLookNs = 8 * kMs, kPadLookIdleNs = 500 * kMs;

std::uint64_t now_ns() {
  return live::monotonic_clock().now_ns();
}

std::string one_line(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

bool env_set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// Holds what is written to standard error meanwhile. SDL tries each of its video drivers in turn,
// and the libraries of those that find no display print their own complaints on the way: said
// only when a display was found after all, they would bury the one line that says why not.
class HeldStderr {
 public:
  HeldStderr() {
    std::fflush(stderr);
    file_ = std::tmpfile();
    saved_ = dup(STDERR_FILENO);
    if (file_ == nullptr || saved_ < 0 || dup2(fileno(file_), STDERR_FILENO) < 0) restore();
  }
  ~HeldStderr() { restore(); }
  HeldStderr(const HeldStderr&) = delete;
  HeldStderr& operator=(const HeldStderr&) = delete;

  // Standard error as it was, with what was held written to it.
  void pass_on() {
    if (file_ == nullptr) return;
    std::fflush(stderr);
    std::rewind(file_);
    restore(false);
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, file_)) > 0;)
      if (write(STDERR_FILENO, buf, n) < 0) break;
    std::fclose(file_);
    file_ = nullptr;
  }

 private:
  void restore(bool close_file = true) {
    if (saved_ >= 0) {
      std::fflush(stderr);
      dup2(saved_, STDERR_FILENO);
      close(saved_);
      saved_ = -1;
    }
    if (close_file && file_ != nullptr) {
      std::fclose(file_);
      file_ = nullptr;
    }
  }

  std::FILE* file_ = nullptr;
  int saved_ = -1;
};

// Why there is no display, in the words of the variables that name one.
std::string no_display() {
  if (env_set("DISPLAY"))
    return std::string("no display to open a window on: cannot reach DISPLAY ") +
           std::getenv("DISPLAY");
  if (env_set("WAYLAND_DISPLAY"))
    return std::string("no display to open a window on: cannot reach WAYLAND_DISPLAY ") +
           std::getenv("WAYLAND_DISPLAY");
  return "no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)";
}

// The window's first size: the largest whole scale that leaves a tenth of the desktop free.
void first_size(bool four_by_three, int strip_rows, int& width, int& height) {
  const Fit least = fit_picture(0, 0, four_by_three, strip_rows);
  SDL_Rect usable{0, 0, least.picture.w, least.picture.h};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0) SDL_GetDisplayBounds(0, &usable);
  const Fit fit = fit_picture(usable.w * 9 / 10, usable.h * 9 / 10, four_by_three, strip_rows);
  width = fit.picture.w;
  height = fit.picture.h;
}

}  // namespace

std::unique_ptr<SdlWindow> SdlWindow::open(const WindowOptions& options, std::string& why_not) {
  std::unique_ptr<SdlWindow> self(new SdlWindow(options));
  // Blocked before SDL can start a thread, so that every thread but the watch ignores them.
  if (!self->signals_.block()) {
    why_not = "cannot block the ending signals";
    return nullptr;
  }

  // The signals are ours (above); SDL's own handlers would turn SIGTERM into a closed window.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_SetHint(SDL_HINT_APP_NAME, "zmyrk");
  HeldStderr held;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    why_not = env_set("DISPLAY") || env_set("WAYLAND_DISPLAY")
                  ? one_line(std::string("cannot open a window: ") + SDL_GetError())
                  : no_display();
    return nullptr;
  }
  self->video_ = true;
  // With no display SDL falls back on drivers that draw nowhere; only a user who names one
  // (SDL_VIDEODRIVER, for a benchmark say) gets a window nobody can see.
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if (!env_set("SDL_VIDEODRIVER") && (driver == "offscreen" || driver == "dummy")) {
    why_not = no_display();
    return nullptr;
  }
  held.pass_on();
  // On X11 the window's own pixels (shared memory) take the few changed cells of a tick; SDL's
  // default there is a texture that is uploaded whole on every update.
  if (driver == "x11") SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");

  int width = 0, height = 0;
  const int strip_rows = options.strip ? options.strip->reserved() : 0;
  first_size(options.four_by_three, strip_rows, width, height);
  self->window_ = SDL_CreateWindow("zmyrk", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                   height, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
  if (self->window_ == nullptr) {
    why_not = one_line(std::string("cannot open a window: ") + SDL_GetError());
    return nullptr;
  }
  const Fit least = fit_picture(0, 0, options.four_by_three, strip_rows);
  SDL_SetWindowMinimumSize(self->window_, least.picture.w, least.picture.h);
  SDL_ShowCursor(SDL_DISABLE);  // over the window only
  SDL_StopTextInput();          // keys are read by their place, as the PC did: no input method
  // Nothing the game reads: no wake-up of the game thread for them either.
  for (const Uint32 type :
       {Uint32{SDL_MOUSEMOTION}, Uint32{SDL_MOUSEBUTTONDOWN}, Uint32{SDL_MOUSEBUTTONUP},
        Uint32{SDL_MOUSEWHEEL}, Uint32{SDL_TEXTINPUT}, Uint32{SDL_TEXTEDITING},
        Uint32{SDL_KEYMAPCHANGED}, Uint32{SDL_FINGERDOWN}, Uint32{SDL_FINGERUP},
        Uint32{SDL_FINGERMOTION}, Uint32{SDL_DROPFILE}, Uint32{SDL_DROPTEXT}, Uint32{SDL_DROPBEGIN},
        Uint32{SDL_DROPCOMPLETE}})
    SDL_EventState(type, SDL_IGNORE);

  // On X11 the game thread sleeps on the display's connection itself, to the nanosecond, and
  // reads the events only when there are some; elsewhere in SDL's event wait.
  self->wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);

  const Uint32 wake_event = SDL_RegisterEvents(1);
  // The watch wakes the game thread wherever it sleeps: in SDL's event wait, or on the display.
  const auto wake = [wake_event, fd = self->wake_fd_] {
    SDL_Event event{};
    event.type = wake_event;
    SDL_PushEvent(&event);
    const std::uint64_t one = 1;
    if (fd >= 0 && write(fd, &one, sizeof one) < 0) {
      // Full (never, short of 2^64 signals) or gone: the SDL event still wakes SDL's waits.
    }
  };
  if (wake_event == static_cast<Uint32>(-1) || !self->signals_.start(wake)) {
    why_not = "cannot start the signal watch";
    return nullptr;
  }
  // Game controllers: SDL opens each as it comes (the devices there now arrive as events too).
  if (options.pads && SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) self->pads_ = false;
  self->x11_.start(self->window_, wake_event);
  if (self->wake_fd_ >= 0) self->x_fd_ = self->x11_.display_fd();
  self->epoch_ns_ = now_ns();
  return self;
}

SdlWindow::~SdlWindow() {
  signals_.release();  // stopped before SDL, whose event queue it wakes
  if (wake_fd_ >= 0) close(wake_fd_);
  // A window destroyed under us is left as it is, the program ending next: SDL's video would
  // undo it with requests that fail, and take their errors after it has put Xlib's default
  // handler back, which would end the program with its own report.
  if (x11_.window_gone()) return;
  for (Pad& pad : open_pads_) SDL_GameControllerClose(pad.controller);
  if (pads_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  surface_.release();  // on the display SDL closes next
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  if (video_) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // The last of SDL here: SDL_Quit also lets go of what video opened besides the display (its
    // connections to the desktop's message bus).
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
  }
}

std::uint32_t SdlWindow::window_id() const {
  return SDL_GetWindowID(window_);
}

void SdlWindow::check() const {
  if (signals_.caught() != 0) throw RunEnded{EndReason::kSignal};
  if (closed_ || x11_.window_gone()) throw RunEnded{EndReason::kHangup};
}

vga::Phase SdlWindow::phase_at_ns(std::uint64_t t) const {
  const std::uint64_t since = t > epoch_ns_ ? t - epoch_ns_ : 0;
  return vga::phase_at(since * vga::kFrameHz / 1'000'000'000u);
}

std::uint64_t SdlWindow::next_timer_ns() const {
  std::uint64_t next = typematic_.next_ns();
  if (pads_) {
    next = std::min(next, next_pad_look_ns_);
    for (const Pad& pad : open_pads_)
      if (pad.mapper.next_ms() != ~std::uint64_t{0})
        next = std::min(next, pad.mapper.next_ms() * kMs);
  }
  if (viewed_ && shown_ && !hidden_ && painter_.animated()) {
    // The phases change every kCursorFrames frames (the blink's period is a multiple of it).
    const std::uint64_t t = now_ns();
    const std::uint64_t frame = (t - epoch_ns_) * vga::kFrameHz / 1'000'000'000u;
    const std::uint64_t change = (frame / vga::kCursorFrames + 1) * vga::kCursorFrames;
    next =
        std::min(next, epoch_ns_ + (change * 1'000'000'000u + vga::kFrameHz - 1) / vga::kFrameHz);
  }
  return next;
}

void SdlWindow::run_timers(std::uint64_t t) {
  typematic_.take(t, typed_);
  if (pads_ && t >= next_pad_look_ns_) {
    // The pads' devices are not the display's connection: SDL reads them at a pump. Often while
    // one is plugged in, seldom to find one plugged in.
    next_pad_look_ns_ = t + (open_pads_.empty() ? kPadLookIdleNs : kPadLookNs);
    pump();
  }
  for (Pad& pad : open_pads_) pad.mapper.tick(t / kMs, typed_);
  if (viewed_ && shown_ && !hidden_ && painter_.animated()) {
    const vga::Phase phase = phase_at_ns(t);
    if (phase.blink_on != painted_phase_.blink_on || phase.cursor_on != painted_phase_.cursor_on)
      repaint();
  }
}

void SdlWindow::repaint() {
  const vga::Phase phase = phase_at_ns(now_ns());
  if (!surface_.paint(window_, painter_, phase, drawn_)) return;
  painted_phase_ = phase;
  if (drawn_.empty()) return;
  ++stats_.paints;
  stats_.rects += drawn_.size();
  for (const Rect& r : drawn_)
    stats_.pixels += static_cast<std::uint64_t>(r.w) * static_cast<std::uint64_t>(r.h);
}

void SdlWindow::show_again() {
  if (!viewed_ || !shown_ || hidden_) return;
  if (const std::uint64_t pixels = surface_.show_again(window_); pixels != 0) {
    ++stats_.paints;
    ++stats_.rects;
    stats_.pixels += pixels;
  } else {
    painter_.invalidate();
    repaint();
  }
}

void SdlWindow::toggle_full_screen() {
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  // The new size comes as an event; then everything is drawn again.
}

void SdlWindow::handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      closed_ = true;
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          closed_ = true;
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          painter_.invalidate();
          if (viewed_ && shown_ && !hidden_) repaint();
          break;
        case SDL_WINDOWEVENT_EXPOSED:
          show_again();
          break;
        case SDL_WINDOWEVENT_HIDDEN:
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED: {
          // SDL's flags hold the state after every event already read, whatever this one says.
          const bool was_hidden = hidden_;
          hidden_ = shown_ &&
                    (SDL_GetWindowFlags(window_) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) != 0;
          if (hidden_) typematic_.release_all();
          if (was_hidden && !hidden_) {
            painter_.invalidate();
            if (viewed_) repaint();
          }
          break;
        }
        case SDL_WINDOWEVENT_FOCUS_LOST:
          typematic_.release_all();
          break;
        default:
          break;
      }
      break;
    case SDL_KEYDOWN: {
      if (event.key.repeat != 0) break;  // the desktop's repeat: ours is the PC's
      const Press press = map_key(event.key.keysym.scancode, event.key.keysym.mod);
      if (press.kind == Press::Kind::kGame) typed_.push_back(press.key);
      typematic_.press(event.key.keysym.scancode, press.game_key(), now_ns());
      if (press.kind == Press::Kind::kOwn) live::act(press.own, *this);
      break;
    }
    case SDL_KEYUP:
      typematic_.release(event.key.keysym.scancode);
      break;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERAXISMOTION:
      if (pads_) handle_pad(event);
      break;
    default:
      break;  // the signal watch's wake-up, and what the game has no use for
  }
}

int SdlWindow::pump() {
  // One read of the display; SDL_PollEvent would read it again for every event.
  SDL_PumpEvents();
  SDL_Event event;
  int handled = 0;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
    handle(event);
    ++handled;
  }
  pumped_ns_ = now_ns();
  return handled;
}

void SdlWindow::look_for_digit() {
  // Whether the screen asks for a digit: the pad's A answers with the picker's digit there, and
  // the picker shows (from 5 at each new question).
  asks_digit_now_ = !player_keys_ && asks_digit_(shown_cells_);
  for (Pad& pad : open_pads_) pad.mapper.update(pad.state, now_ns() / kMs, asks_digit_now_, typed_);
  if (strip_ != nullptr && !open_pads_.empty())
    strip_->set(live::StripLine::kPicker, open_pads_.front().mapper.picker_line(), 0x0F);
}

void SdlWindow::player_keys(bool on) {
  player_keys_ = on;
  // A game taken over at a question asks for its digit from now, not from its next screen.
  if (pads_ && asks_digit_ != nullptr) {
    look_for_digit();
    strip_changed();
  }
}

void SdlWindow::present(const ScreenView& view) {
  check();
  ++stats_.presents;
  painter_.set_view(view);
  if (pads_ && asks_digit_ != nullptr) {
    shown_cells_ = view.cells;
    look_for_digit();
  }
  take_strip();
  viewed_ = true;
  if (!shown_) {
    shown_ = true;
    SDL_ShowWindow(window_);
    pump();  // the window's first size and exposure
  }
  if (!hidden_) repaint();  // hidden, the core presents again once it is shown
  check();
}

void SdlWindow::handle_pad(const SDL_Event& event) {
  if (event.type == SDL_CONTROLLERDEVICEADDED) {
    SDL_GameController* controller = SDL_GameControllerOpen(event.cdevice.which);
    if (controller == nullptr) return;
    const int id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
    for (const Pad& pad : open_pads_)
      if (pad.id == id) {  // told twice: the devices there at the start come as events too
        SDL_GameControllerClose(controller);
        return;
      }
    open_pads_.push_back(Pad{controller, id, {}, {}});
    next_pad_look_ns_ = 0;
    return;
  }
  const int id = event.type == SDL_CONTROLLERAXISMOTION      ? event.caxis.which
                 : event.type == SDL_CONTROLLERDEVICEREMOVED ? event.cdevice.which
                                                             : event.cbutton.which;
  const auto pad =
      std::find_if(open_pads_.begin(), open_pads_.end(), [id](const Pad& p) { return p.id == id; });
  if (pad == open_pads_.end()) return;
  if (event.type == SDL_CONTROLLERDEVICEREMOVED) {
    SDL_GameControllerClose(pad->controller);
    open_pads_.erase(pad);
    if (open_pads_.empty() && strip_ != nullptr) {
      strip_->clear(live::StripLine::kPicker);
      strip_changed();
    }
    return;
  }
  live::PadState& s = pad->state;
  if (event.type == SDL_CONTROLLERAXISMOTION) {
    const float v = static_cast<float>(event.caxis.value) / 32767.0f;
    if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX) s.stick_x = v;
    if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) s.stick_y = v;
  } else {
    const bool down = event.type == SDL_CONTROLLERBUTTONDOWN;
    switch (event.cbutton.button) {
      case SDL_CONTROLLER_BUTTON_DPAD_UP:
        s.up = down;
        break;
      case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        s.down = down;
        break;
      case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        s.left = down;
        break;
      case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        s.right = down;
        break;
      case SDL_CONTROLLER_BUTTON_A:
        s.a = down;
        break;
      case SDL_CONTROLLER_BUTTON_B:
        s.b = down;
        break;
      case SDL_CONTROLLER_BUTTON_START:
        s.start = down;
        break;
      case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
        s.lb = down;
        break;
      case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
        s.rb = down;
        break;
      default:
        return;
    }
  }
  pad->mapper.update(s, now_ns() / kMs, asks_digit_now_, typed_);
  show_picker(pad->mapper);
}

void SdlWindow::show_picker(const live::PadMapper& mapper) {
  if (strip_ == nullptr) return;
  strip_->set(live::StripLine::kPicker, mapper.picker_line(), 0x0F);
  strip_changed();
}

void SdlWindow::take_strip() {
  if (strip_ == nullptr || strip_->version() == strip_version_) return;
  strip_version_ = strip_->version();
  painter_.set_strip(strip_->layout(strip_->reserved()));
}

void SdlWindow::strip_changed() {
  take_strip();
  if (viewed_ && shown_ && !hidden_) repaint();
}

void SdlWindow::wait_while_held() {
  SDL_Event event;
  if (SDL_WaitEvent(&event) != 0) handle(event);
  pump();
  check();
}

void SdlWindow::take(std::uint64_t, std::vector<Key>& out) {
  // Taken right after a wait that read the display (the core sleeps to a tick's end, then
  // takes): a second read would find nothing.
  const std::uint64_t t = now_ns();
  if (t - pumped_ns_ >= kFreshNs) pump();
  run_timers(t);
  check();
  out.insert(out.end(), typed_.begin(), typed_.end());
  typed_.clear();
}

void SdlWindow::wait_on_display(std::uint64_t until) {
  // Xlib may hold events it read along with a reply (the window update's): they would never
  // wake the poll, so they are taken first, and the caller looks at them before any sleep.
  if (pump() != 0) return;
  const std::uint64_t t = now_ns();
  if (until <= t) return;
  timespec timeout{};
  if (until != live::kNoDeadline) {
    timeout.tv_sec = static_cast<std::time_t>((until - t) / 1'000'000'000u);
    timeout.tv_nsec = static_cast<long>((until - t) % 1'000'000'000u);
  }
  pollfd fds[2] = {{x_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
  const int n = ppoll(fds, 2, until == live::kNoDeadline ? nullptr : &timeout, nullptr);
  if (n <= 0) {
    // The deadline (or a signal, which the watch reports): nothing came from the display since
    // it was read, so the take that follows need not read it again.
    pumped_ns_ = now_ns();
    return;
  }
  std::uint64_t count = 0;
  if ((fds[1].revents & POLLIN) != 0 && read(wake_fd_, &count, sizeof count) < 0) {
    // Read by nobody else: EAGAIN only if it was emptied meanwhile, which is as good.
  }
  if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    closed_ = true;  // the display has gone: a hang-up, with no more reading from it
    return;
  }
  pump();
}

void SdlWindow::wait(std::uint64_t deadline_ns) {
  check();
  if (!typed_.empty() && deadline_ns == live::kNoDeadline) return;
  const std::uint64_t t = now_ns();
  const std::uint64_t timer = next_timer_ns();
  const std::uint64_t until = std::min(deadline_ns, timer);
  if (x_fd_ >= 0) {
    wait_on_display(until);
  } else if (until > t) {
    const std::uint64_t left = until - t;
    int timeout_ms = -1;
    if (until == deadline_ns && deadline_ns != live::kNoDeadline) {
      if (left < kPreciseNs) {
        pump();
        live::monotonic_clock().sleep_until_ns(deadline_ns);
        run_timers(now_ns());
        check();
        return;
      }
      // SDL's wait may run a millisecond past what it is asked (it counts whole ones): never
      // past the deadline, the rest is slept exactly by the next call.
      timeout_ms = static_cast<int>(std::min<std::uint64_t>(left / kMs - 1, 1'000'000));
    } else if (until != live::kNoDeadline) {
      timeout_ms = static_cast<int>(std::min<std::uint64_t>((left + kMs - 1) / kMs, 1'000'000));
    }
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, timeout_ms) != 0) handle(event);
    pump();
  }
  run_timers(now_ns());
  check();
}

void SdlWindow::linger() {
  typed_.clear();
  while (typed_.empty() && !closed_ && !x11_.window_gone() && signals_.caught() == 0) {
    SDL_Event event;
    if (SDL_WaitEvent(&event) != 0) handle(event);
  }
}

}  // namespace platform::window
