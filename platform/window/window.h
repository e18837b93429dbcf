// The game in a desktop window: the VGA text screen drawn pixel for pixel (screen/vga.h), scaled
// by the largest whole factor that fits and centred on black, and the keyboard read as the PC's.
// One more display and key source for the live core, which keeps the clock, the speaker, the
// holds and the recordings exactly as for the terminal.
//
// The window is resizable; F11 or Alt+Enter toggles full screen. It redraws only the cells that
// look different since the last present (and everything after a resize), straight into the
// window's pixels, so a play tick uploads a few cells. Minimised or hidden, it holds the game (no
// game time passes, the tone stops). Closed, it ends the run as the terminal's hang-up does.
// The ending signals (platform/cli/ending_signals.h) end the run through the normal path, and the
// program then ends by that signal (ending_signal).
//
// Everything but the signal watch runs on the thread that opened it, the game's: the game
// sleeps on the display (SDL's event wait where it is not X11) during its key waits and delays,
// woken by the window's events and by the watch.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/live/own_key_actions.h"
#include "platform/live/pad.h"
#include "platform/live/parts.h"
#include "platform/live/signal_watch.h"
#include "platform/live/strip.h"
#include "platform/window/painter.h"
#include "platform/window/surface.h"
#include "platform/window/typematic.h"
#include "platform/window/x11_watch.h"

struct SDL_Window;
struct _SDL_GameController;
union SDL_Event;

namespace platform::window {

struct WindowOptions {
  // The old monitor's 4:3 (each dot taller than wide) instead of square dots.
  bool four_by_three = false;
  // Shown under the picture, a row for each of its reserved lines; null: none. The pads' digit
  // picker is written into its picker line.
  live::Strip* strip = nullptr;
  // SDL's game controllers as keyboards (platform/live/pad.h): every one plugged in, also while
  // playing; SDL_GAMECONTROLLERCONFIG adds mappings. asks_digit: see FrontEndOptions.
  bool pads = false;
  bool (*asks_digit)(const screen::Buffer& cells) = nullptr;
};

class SdlWindow final : public live::Display, public live::KeySource, private live::OwnKeyTarget {
 public:
  // Opens SDL's video on the desktop and makes the window, not shown before the first present.
  // Null, with one line saying why (no display, say), when it cannot. From here on the ending
  // signals are blocked in this thread and every thread it starts later, and a thread of our
  // own waits for them: open the window before anything that starts threads (the speaker).
  static std::unique_ptr<SdlWindow> open(const WindowOptions& options, std::string& why_not);
  ~SdlWindow() override;  // closes the window, the signals as they were
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  // Draws what changed since the last present and shows it; the first one shows the window.
  // Throws RunEnded when the window has been closed or an ending signal has come.
  void present(const ScreenView& view) override;
  bool held() override { return hidden_; }
  void strip_changed() override;
  // A demo's player reads the pads: no digit picker, A is Enter (plays on) at its questions too.
  void player_keys(bool on) override;
  // Sleeps until the window is shown again (or closed: RunEnded{kHangup}; or a signal).
  void wait_while_held() override;
  // The keys typed since the last call, reading the window's events first.
  void take(std::uint64_t clock_ms, std::vector<Key>& out) override;
  // Sleeps until an event or the deadline. A key wait with keys already typed returns at once;
  // a delay sleeps on to its deadline. On X11 the sleep is a poll of the display's connection to
  // the nanosecond, and the events are read only when the display has sent some; elsewhere it
  // is SDL's event wait, the last 2 ms on the monotonic clock, so short delays keep their length.
  void wait(std::uint64_t deadline_ns) override;

  // After a demo has played out: the last screen stays until a key, the window closed or a
  // signal.
  void linger();

  // The first ending signal caught, 0 for none.
  int ending_signal() const { return signals_.caught(); }

  // What the window has cost so far, for the benchmarks.
  struct Stats {
    std::uint64_t presents = 0;  // present calls
    std::uint64_t paints = 0;    // window updates: presents and redraws that drew something
    std::uint64_t rects = 0;     // rectangles handed to the window system
    std::uint64_t pixels = 0;    // pixels in them (4 bytes each)
  };
  const Stats& stats() const { return stats_; }
  std::uint32_t window_id() const;  // SDL's id of the window

 private:
  explicit SdlWindow(const WindowOptions& options)
      : painter_(options.four_by_three, options.strip ? options.strip->reserved() : 0),
        strip_(options.strip),
        pads_(options.pads),
        asks_digit_(options.asks_digit) {}
  // Hands the painter the strip's rows when they have changed since.
  void take_strip();
  // Throws RunEnded for a closed window or a caught signal.
  void check() const;
  // Every event SDL holds now, without waiting; how many there were.
  int pump();
  // On X11: sleeps on the display's connection and the signal watch's wake until one has
  // something or the monotonic clock reaches `until`, then reads the events.
  void wait_on_display(std::uint64_t until);
  void handle(const SDL_Event& event);
  // Key repeats that are due (the PC's typematic: the desktop's own repeat is ignored), and the
  // blink or cursor phase when it has moved on.
  void run_timers(std::uint64_t now_ns);
  std::uint64_t next_timer_ns() const;
  screen::vga::Phase phase_at_ns(std::uint64_t now_ns) const;
  // Draws what differs from the window's pixels and updates those parts of the window.
  void repaint();
  // The window's pixels are all there, only not on the screen (an expose): shows them again.
  void show_again();
  // The full screen key (F11, Alt+Enter): full screen on or off.
  void toggle_full_screen() override;
  // A game controller's event: the pad's state, the keys it gives, the picker's line.
  void handle_pad(const SDL_Event& event);
  void show_picker(const live::PadMapper& mapper);

  SDL_Window* window_ = nullptr;
  bool video_ = false;  // SDL's video subsystem is ours to quit
  Painter painter_;
  live::Strip* strip_ = nullptr;
  struct Pad {
    _SDL_GameController* controller = nullptr;
    int id = -1;  // SDL's instance id
    live::PadState state;
    live::PadMapper mapper;
  };
  bool pads_ = false;
  bool (*asks_digit_)(const screen::Buffer&) = nullptr;
  bool asks_digit_now_ = false;  // the view presented last asks for a digit
  bool player_keys_ = false;
  screen::Buffer shown_cells_{};  // the cells presented last, while pads read digits
  void look_for_digit();
  std::vector<Pad> open_pads_;
  std::uint64_t next_pad_look_ns_ = 0;               // SDL reads the pads only when asked to
  std::uint64_t strip_version_ = ~std::uint64_t{0};  // the strip's version the painter has
  bool viewed_ = false;                              // the painter has a view
  bool shown_ = false;                               // the window has been shown
  bool hidden_ = false;                              // minimised or hidden: the game is held
  bool closed_ = false;
  WindowSurface surface_;
  std::vector<Rect> drawn_;
  std::uint64_t epoch_ns_ = 0;  // frame 0 of the blink and cursor phases
  screen::vga::Phase painted_phase_{};

  std::vector<Key> typed_;
  Typematic typematic_;

  Stats stats_;

  live::SignalWatch signals_;
  X11Watch x11_;      // after the window in the destructor: SDL's last X requests may fail too
  int wake_fd_ = -1;  // the signal watch's wake for a sleep on the display
  int x_fd_ = -1;     // the X display's connection, when SDL's video is X11's
  std::uint64_t pumped_ns_ = 0;  // when the events were last read
};

}  // namespace platform::window
