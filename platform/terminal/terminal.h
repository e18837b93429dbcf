// The game's screen and keyboard in a real terminal: curses (ncursesw) starts and ends the
// terminal, our own painter draws the cells over its terminfo strings, and our own decoder reads
// standard input, because curses' key reading turns escape sequences, Alt+letter and mouse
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
#include "platform/live/own_key_actions.h"
#include "platform/live/parts.h"
#include "platform/live/strip.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/layout.h"
#include "platform/terminal/shadow.h"
#include "platform/text/colours.h"

namespace platform::terminal {

// Why the game cannot run on this process's terminal, or empty when it can: standard input or
// output not a terminal, TERM unset or unknown, a terminal without cursor addressing or colours.
// Draws nothing.
std::string terminal_unusable();

// The terminal as the live core's display and key source.
class Terminal final : public live::Display, public live::KeySource, private live::OwnKeyTarget {
 public:
  // Starts curses on standard input and output and installs the signal handlers; null (with the
  // reason) when that fails. Check terminal_unusable first: this one may draw.
  // The strip, when there is one, shows in the rows under the screen that the terminal has.
  static std::unique_ptr<Terminal> start(std::string& why_not, const live::Strip* strip = nullptr);
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Brings the view to the screen with one refresh, drawing only the cells that changed. While
  // the terminal is smaller than 80 x 25 nothing is drawn: the terminal holds the game.
  void present(const ScreenView& view) override;
  // Held while the terminal is too small, and from the suspend key (or SIGTSTP) until the game
  // has been stopped, continued and drawn again: no game time passes, no tone sounds.
  bool held() override { return !place_.fits || suspend_pending_; }
  // Suspends (the terminal restored, the process stopped until continued, the terminal entered
  // again), or shows the too-small notice and waits for a resize, a key or a signal. At the
  // notice Escape, q and Ctrl+C end the run (RunEnded kQuit); other keys are dropped.
  void wait_while_held() override;
  void strip_changed() override;
  // The most rows under the screen the strip's lines with text wanted at a moment the terminal
  // had too few for them, or 0 when it always had enough.
  int strip_rows_wanted() const { return strip_rows_wanted_; }
  // The fewest rows the terminal had at such a moment; whether the gloss was shown at another.
  int strip_rows_had() const { return strip_rows_had_; }
  bool gloss_shown() const { return gloss_shown_; }
  // Every key decoded so far, reading first whatever the terminal holds.
  void take(std::uint64_t clock_ms, std::vector<Key>& out) override;
  // Waits on standard input, the signals and the deadline together, reading and decoding the
  // bytes as they come, each read stamped with its own time. Throws RunEnded kQuit for the
  // terminal's quit key, Ctrl+\ (backslash).
  void wait(std::uint64_t deadline_ns) override;
  // Throws RunEnded{kSignal} once a termination signal has arrived.
  void check_signals() const;

  // Ends curses: the terminal modes as they were, the cursor visible, the normal screen back,
  // and on it the last frame in its colours. Safe to call twice; the destructor calls it.
  void restore();

  text::ColourDepth depth() const { return depth_; }

 private:
  Terminal() = default;

  static std::uint64_t now_ms();
  // One poll of standard input and the signal pipe, until deadline_ns at most (kNoDeadline: no
  // limit), then every decoded key into decoded_. Throws on a signal or when the terminal has
  // gone.
  void pump(std::uint64_t deadline_ns);
  void read_input();
  // Escapes whose time is up become keys; the terminal's own keys are acted on.
  void settle_decoder();
  // After a resize: curses told the new size and everything cleared; too small, the next
  // present holds the game.
  void refit();
  void show_notice();
  // The terminal restored, the process stopped until it is continued, curses' terminal again.
  void suspend();
  // The suspend key: the game is held and suspended at the next hold, if job control may stop
  // stop the game (not when it was started with SIGTSTP ignored).
  void request_suspend() override;
  // After tty::end: curses' terminal again, cleared, the cursor to be set afresh.
  void enter_again();
  void update_size();
  void clear_all();
  // Draws again everything last presented (after a resize during a key wait).
  void redraw_shown();
  void refresh();
  void draw_cell(int index, std::uint8_t ch, std::uint8_t attribute);
  void place_cursor();
  // The strip's rows under the screen, when it has changed since they were drawn (or always);
  // true when something was put.
  bool draw_strip(bool always);

  bool running_ = false;
  text::ColourDepth depth_ = text::ColourDepth::kFull;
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
  int shown_cursor_ = -1;         // curs_set state last requested
  bool suspend_pending_ = false;  // the suspend key or SIGTSTP: stop at the next hold
  bool notice_up_ = false;        // the too-small notice is on the terminal
  const live::Strip* strip_ = nullptr;
  std::uint64_t strip_version_ = 0;  // the version drawn, when strip_drawn_
  bool strip_drawn_ = false;
  int strip_rows_wanted_ = 0;
  int strip_rows_had_ = 0;
  bool gloss_shown_ = false;
  KeyDecoder decoder_;
  std::vector<Key> decoded_;
  // A take this soon after a poll returned looks no further than what that poll read.
  static constexpr std::uint64_t kFreshNs = 500'000;
  std::uint64_t polled_ns_ = 0;  // when the last poll returned
};

}  // namespace platform::terminal
