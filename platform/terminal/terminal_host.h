// The game's screen and keyboard in a real terminal: curses (ncursesw) draws, and our own decoder
// reads standard input, because curses' key reading turns escape sequences, Alt+letter and mouse
// reports into false Escapes plus junk.
#pragma once

#include <termios.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/key_queue.h"
#include "platform/terminal/colours.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/layout.h"
#include "platform/terminal/shadow.h"

namespace platform::terminal {

// Why the game cannot run on this process's terminal, or empty when it can: standard input or
// output not a terminal, TERM unset or unknown, a terminal without cursor addressing or colours.
// Draws nothing.
std::string terminal_unusable();

class TerminalHost {
 public:
  // Starts curses on standard input and output and installs the signal handlers; null (with the
  // reason) when that fails. Check terminal_unusable first: this one may draw.
  static std::unique_ptr<TerminalHost> start(std::string& why_not);
  ~TerminalHost();
  TerminalHost(const TerminalHost&) = delete;
  TerminalHost& operator=(const TerminalHost&) = delete;

  // Brings the view to the screen with one refresh, drawing only the cells that changed. While
  // the terminal is smaller than 80 x 25 it shows a notice instead and waits for it to grow.
  void present(const ScreenView& view);
  // Queues every key that has arrived, without waiting.
  void poll_keys(KeyQueue& queue);
  // Waits, without spinning, until at least one key is queued.
  void wait_key(KeyQueue& queue);
  // Throws RunEnded{kSignal} once a termination signal has arrived.
  void check_signals() const;

  // Ends curses: the terminal modes as they were, the cursor visible, the normal screen back,
  // and on it the last frame in its colours. Safe to call twice; the destructor calls it.
  void restore();

  ColourDepth depth() const { return depth_; }

  // Called when a too-small terminal stops the game and when it goes on again: the live host
  // silences the speaker and stops its clock meanwhile.
  std::function<void()> on_hold_begin;
  std::function<void()> on_hold_end;

 private:
  TerminalHost() = default;

  static std::uint64_t now_ms();
  // One poll of standard input and the signal pipe, at most timeout_ms (-1: no limit), then every
  // decoded key into the queue. Throws on a signal or when the terminal has gone.
  void pump(int timeout_ms, KeyQueue& queue);
  void read_input(KeyQueue& queue);
  // After a resize: curses told the new size, everything cleared, and a hold while too small.
  void refit();
  void update_size();
  void hold();
  void clear_all();
  // Draws again everything last presented (after a resize during a key wait).
  void redraw_shown();
  void refresh();
  void draw_cell(int index, std::uint8_t ch, std::uint8_t attribute);
  void place_cursor();

  bool running_ = false;
  ColourDepth depth_ = ColourDepth::kFull;
  termios saved_modes_{};
  Placement place_{};
  int lines_ = 0;
  int columns_ = 0;
  Shadow shadow_;
  std::vector<int> changed_;
  bool presented_ = false;  // a frame has been shown: restore prints it
  bool cursor_visible_ = true;
  int cursor_column_ = 1;
  int cursor_row_ = 1;
  int shown_cursor_ = -1;  // curs_set state last requested
  KeyDecoder decoder_;
  std::vector<Key> decoded_;
};

}  // namespace platform::terminal
