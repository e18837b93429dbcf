#include "platform/terminal/terminal.h"

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/terminal/frame_text.h"
#include "platform/terminal/signals.h"
#include "platform/terminal/terminfo.h"
#include "platform/terminal/tty.h"
#include "screen/cp866.h"

namespace platform::terminal {

namespace {

bool codeset_is_utf8() {
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr &&
         (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
}

// The painter writes UTF-8, and curses, which starts and ends the terminal, is to take it for
// that too: a non-UTF-8 user locale only keeps its other categories.
bool use_utf8_characters() {
  std::setlocale(LC_ALL, "");
  if (codeset_is_utf8()) return true;
  for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
    if (std::setlocale(LC_CTYPE, name) != nullptr && codeset_is_utf8()) return true;
  return false;
}

}  // namespace

std::string terminal_unusable() {
  if (isatty(STDIN_FILENO) == 0) return "standard input is not a terminal";
  if (isatty(STDOUT_FILENO) == 0) return "standard output is not a terminal";
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') return "TERM is not set, so the terminal type is unknown";
  const TerminfoFacts facts = look_up_terminal(term);
  const std::string quoted = std::string("\"") + term + "\"";
  if (!facts.known) return "unknown terminal type " + quoted + " (TERM)";
  if (!facts.addressable) return "the terminal " + quoted + " cannot move its cursor";
  if (!text::choose_depth(facts.colours))
    return "the terminal " + quoted + " has no colours (the game needs at least 8)";
  return {};
}

std::unique_ptr<Terminal> Terminal::start(std::string& why_not, const live::Strip* strip) {
  if (!use_utf8_characters()) {
    why_not = "no UTF-8 locale is available (not even C.UTF-8)";
    return nullptr;
  }
  std::unique_ptr<Terminal> self(new Terminal());
  if (tcgetattr(STDIN_FILENO, &self->saved_modes_) != 0) {
    why_not = std::string("cannot read the terminal's modes: ") + std::strerror(errno);
    return nullptr;
  }
  self->running_ = true;  // from here on restore() has something to undo
  if (!terminal::tty::start()) {
    self->restore();
    why_not = "curses cannot start on this terminal";
    return nullptr;
  }
  const auto depth = text::choose_depth(terminal::tty::colours());
  if (!depth) {
    self->restore();
    why_not = "the terminal has no colours (the game needs at least 8)";
    return nullptr;
  }
  self->depth_ = *depth;
  self->strip_ = strip;
  terminal::tty::set_modes();

  if (!install_signal_handlers(self->saved_modes_, crash_reset_string())) {
    self->restore();
    why_not = std::string("cannot set up the signal handlers: ") + std::strerror(errno);
    return nullptr;
  }
  self->update_size();
  self->clear_all();
  return self;
}

Terminal::~Terminal() {
  restore();
}

std::uint64_t Terminal::now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
         static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

void Terminal::check_signals() const {
  if (ending_signal() != 0) throw RunEnded{EndReason::kSignal};
}

void Terminal::update_size() {
  winsize ws{};
  // Asked every time, and the painter told even when curses knows the size already: curses'
  // refresh after endwin (a suspend's fg) takes a new size of its own accord.
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
    terminal::tty::resize(ws.ws_row, ws.ws_col);
  lines_ = terminal::tty::lines();
  columns_ = terminal::tty::columns();
  // The strip's rows are kept under the screen first, and the rows left over centre the two: a
  // demo's bar and the gloss both fit in 27 rows.
  const int strip_rows =
      strip_ == nullptr ? 0 : std::clamp(lines_ - screen::kRows, 0, strip_->reserved());
  place_ = place_screen(lines_ - strip_rows, columns_);
}

void Terminal::clear_all() {
  // Everything around the screen is black, set as a colour: the terminal's default background
  // is whatever the user's theme made it.
  const text::PaintStyle black = text::style_for(0x00, depth_);
  for (int row = 0; row < lines_; ++row) terminal::tty::fill_row(row, columns_, black);
  // The terminal may have reflowed or scrolled its contents on a resize: repaint all of it.
  terminal::tty::force_repaint();
  shadow_.invalidate();
  strip_drawn_ = false;
}

void Terminal::draw_cell(int index, std::uint8_t ch, std::uint8_t attribute) {
  terminal::tty::put(place_.top + index / screen::kColumns, place_.left + index % screen::kColumns,
                     screen::cp866_to_unicode(ch), text::style_for(attribute, depth_));
}

void Terminal::place_cursor() {
  const int want = cursor_visible_ ? 1 : 0;
  if (cursor_visible_)
    terminal::tty::place_cursor(place_.top + cursor_row_ - 1, place_.left + cursor_column_ - 1);
  else
    terminal::tty::leave_cursor();  // left where the last cell put it: no bytes spent
  if (want != shown_cursor_) {
    terminal::tty::show_cursor(cursor_visible_);
    shown_cursor_ = want;
  }
}

bool Terminal::draw_strip(bool always) {
  if (strip_ == nullptr || !place_.fits) return false;
  if (!always && strip_drawn_ && strip_->version() == strip_version_) return false;
  const int rows = lines_ - place_.top - screen::kRows;
  if (const int cut = strip_->cut_at(rows); cut > 0) {
    strip_rows_wanted_ = std::max(strip_rows_wanted_, std::max(0, rows) + cut);
    strip_rows_had_ = strip_rows_had_ == 0 ? lines_ : std::min(strip_rows_had_, lines_);
  }
  if (strip_->shown_at(live::StripLine::kGloss, rows)) gloss_shown_ = true;
  strip_version_ = strip_->version();
  strip_drawn_ = true;
  if (rows <= 0) return false;
  const std::vector<live::StripRow> cells = strip_->layout(rows);
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < screen::kColumns; ++c) {
      const auto& row = cells[static_cast<std::size_t>(r)];
      std::uint8_t attribute = row[static_cast<std::size_t>(c) * 2 + 1];
      // Grey is a bright colour, which eight colours draw bold: the strip stays plain grey.
      if (depth_ == text::ColourDepth::kEight && (attribute & 0x0F) == 0x08) attribute = 0x07;
      terminal::tty::put(place_.top + screen::kRows + r, place_.left + c,
                         screen::cp866_to_unicode(row[static_cast<std::size_t>(c) * 2]),
                         text::style_for(attribute, depth_));
    }
  return true;
}

void Terminal::strip_changed() {
  if (held()) return;  // drawn with everything once the hold is over
  if (draw_strip(false)) {
    place_cursor();
    refresh();
  }
}

void Terminal::refresh() {
  terminal::tty::refresh();
}

void Terminal::show_notice() {
  if (notice_up_) return;
  clear_all();
  const text::PaintStyle style = text::style_for(0x07, depth_);
  for (const auto& line : small_terminal_notice(lines_, columns_))
    for (std::size_t i = 0; i < line.text.size(); ++i)
      tty::put(line.row, line.column + static_cast<int>(i),
               static_cast<unsigned char>(line.text[i]), style);
  tty::leave_cursor();
  tty::show_cursor(false);
  shown_cursor_ = 0;
  refresh();
  notice_up_ = true;
}

namespace {

// The keys that leave the game from the too-small notice, as its last line says: Escape, q (or
// the key it shares on a Russian layout, й) and Ctrl+C.
bool quits_at_notice(const Key& key) {
  if (key.extended) return false;
  switch (key.code) {
    case 27:
    case 'q':
    case 'Q':
    case 3:
    case 0xA9:  // й
    case 0x89:  // Й
      return true;
    default:
      return false;
  }
}

}  // namespace

void Terminal::wait_while_held() {
  if (suspend_pending_) {
    suspend();
    return;
  }
  show_notice();
  // Keys typed at the notice are the notice's: a quit key ends the program, the others are
  // dropped, not kept for the game. Keys decoded before the hold stay the game's.
  const std::size_t kept = decoded_.size();
  pump(live::kNoDeadline);
  for (std::size_t i = kept; i < decoded_.size(); ++i)
    if (quits_at_notice(decoded_[i])) throw RunEnded{EndReason::kQuit};
  decoded_.resize(kept);
}

void Terminal::suspend() {
  suspend_pending_ = false;
  // The shell gets its terminal as it was: modes, cursor, the normal screen.
  tty::end();
  stop_until_continued();
  // Continued (or never stopped): curses' terminal again, everything drawn afresh by the core's
  // present once the hold is over. The terminal may have changed size meanwhile.
  take_continued();
  enter_again();
}

void Terminal::enter_again() {
  tty::resume();
  shown_cursor_ = -1;
  refit();
}

void Terminal::refit() {
  update_size();
  clear_all();
  notice_up_ = false;
}

void Terminal::redraw_shown() {
  if (!presented_) {
    refresh();
    return;
  }
  const screen::Buffer cells = shadow_.shown();
  changed_.clear();
  shadow_.diff(cells, changed_);
  for (const int i : changed_)
    draw_cell(i, cells.bytes[static_cast<std::size_t>(i) * 2],
              cells.bytes[static_cast<std::size_t>(i) * 2 + 1]);
  draw_strip(true);
  place_cursor();
  refresh();
}

void Terminal::present(const ScreenView& view) {
  check_signals();
  if (take_resize()) refit();
  if (!place_.fits) return;  // the core holds the game and presents again afterwards
  changed_.clear();
  const bool repaint = !shadow_.valid();
  shadow_.diff(view.cells, changed_);
  for (const int i : changed_)
    draw_cell(i, view.cells.bytes[static_cast<std::size_t>(i) * 2],
              view.cells.bytes[static_cast<std::size_t>(i) * 2 + 1]);
  const bool cursor_moved = view.cursor_visible != cursor_visible_ ||
                            (view.cursor_visible && (view.cursor_column != cursor_column_ ||
                                                     view.cursor_row != cursor_row_));
  cursor_visible_ = view.cursor_visible;
  cursor_column_ = view.cursor_column;
  cursor_row_ = view.cursor_row;
  presented_ = true;
  const bool strip_drawn = draw_strip(false);
  // Nothing changed (a tone's hold, a kbhit right after a drawn tick): no refresh, no bytes.
  if (changed_.empty() && !cursor_moved && !repaint && !strip_drawn) return;
  place_cursor();
  refresh();
}

void Terminal::read_input() {
  // Every byte the terminal holds has arrived, so all of it is read now: keys beyond a full
  // queue are dropped, as the PC dropped them. Read one buffer a call instead, and a paste or a
  // flood waited in the terminal while the game took a buffer per beep or tick: the keys typed
  // after it reached the game half a minute late, and an Alt+key split over two reads became
  // an Escape. The limit keeps a writer that never stops from holding the game here.
  constexpr std::size_t kMostBytesPerCall = 64 * 1024;
  char bytes[4096];
  for (std::size_t taken = 0; taken < kMostBytesPerCall;) {
    const ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
    if (n == 0) throw RunEnded{EndReason::kHangup};  // end of input: no key will ever come
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) return;
      throw RunEnded{EndReason::kHangup};  // EIO: the terminal has gone
    }
    decoder_.feed(std::string_view(bytes, static_cast<std::size_t>(n)), now_ms(), decoded_);
    taken += static_cast<std::size_t>(n);
    // Standard input blocks: read on only while more is there.
    pollfd more = {STDIN_FILENO, POLLIN, 0};
    if (poll(&more, 1, 0) <= 0 || (more.revents & POLLIN) == 0) return;
  }
}

void Terminal::pump(std::uint64_t deadline_ns) {
  // A pending Escape is resolved on time even when the caller would sleep longer.
  const std::int64_t escape_ms = decoder_.timeout_ms(now_ms());
  const std::uint64_t now_ns = live::monotonic_clock().now_ns();
  if (escape_ms >= 0)
    deadline_ns =
        std::min(deadline_ns, now_ns + static_cast<std::uint64_t>(escape_ms) * 1'000'000u);
  timespec timeout{};
  if (deadline_ns != live::kNoDeadline) {
    const std::uint64_t left = deadline_ns > now_ns ? deadline_ns - now_ns : 0;
    timeout.tv_sec = static_cast<std::time_t>(left / 1'000'000'000u);
    timeout.tv_nsec = static_cast<long>(left % 1'000'000'000u);
  }
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signal_wake_fd(), POLLIN, 0}};
  const int n = ppoll(fds, 2, deadline_ns == live::kNoDeadline ? nullptr : &timeout, nullptr);
  if (n < 0 && errno != EINTR) throw RunEnded{EndReason::kHangup};
  polled_ns_ = live::monotonic_clock().now_ns();
  if (n > 0 && fds[1].revents != 0) drain_signal_wakes();
  check_signals();
  if (take_stop_request()) suspend_pending_ = true;
  if (take_continued() && !suspend_pending_) {
    // Stopped and continued behind our back (SIGSTOP): the shell may have put its own modes
    // back and written over the screen.
    tty::end();
    enter_again();
    if (place_.fits) redraw_shown();
  }
  if (take_resize()) {
    refit();
    if (place_.fits) redraw_shown();
  }
  if (n > 0 && (fds[0].revents & POLLIN) != 0)
    read_input();
  else if (n > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
    throw RunEnded{EndReason::kHangup};
  settle_decoder();
}

void Terminal::settle_decoder() {
  decoder_.tick(now_ms(), decoded_);
  // The terminal's own keys, never the game's: the quit key ends the program at once, the
  // suspend key holds the game until it has stopped and been continued.
  live::act(decoder_.take_own_keys(), *this);
}

void Terminal::request_suspend() {
  if (can_stop()) suspend_pending_ = true;
}

void Terminal::take(std::uint64_t, std::vector<Key>& out) {
  // A wait has just looked (the core sleeps to a tick's end, then takes): what it read is all
  // there is, and a second look would only find the same nothing.
  if (live::monotonic_clock().now_ns() - polled_ns_ < kFreshNs) {
    check_signals();
    settle_decoder();
  } else {
    pump(0);
  }
  out.insert(out.end(), decoded_.begin(), decoded_.end());
  decoded_.clear();
}

void Terminal::wait(std::uint64_t deadline_ns) {
  // A key wait returns at once for keys decoded since the last take; a delay sleeps on to its
  // deadline, reading what comes meanwhile.
  if (!decoded_.empty() && deadline_ns == live::kNoDeadline) return;
  pump(deadline_ns);
}

void Terminal::restore() {
  if (!running_) return;
  running_ = false;
  if (shown_cursor_ != 1) terminal::tty::show_cursor(true);
  terminal::tty::end();
  terminal::tty::release();
  // The shell's modes, but no flow control until the last byte is out. What was typed after the
  // key that ended the game (the rest of a paste) is the shell's typeahead: a Ctrl+S in it would
  // stop the output and hold the program in its last write for good, since nobody reads the
  // Ctrl+Q behind it. Flow control off restarts output such a Ctrl+S stopped after endwin.
  termios no_flow_control = saved_modes_;
  no_flow_control.c_iflag &= ~static_cast<tcflag_t>(IXON);
  tcsetattr(STDIN_FILENO, TCSANOW, &no_flow_control);
  // The alternate screen is gone with endwin; the last frame goes onto the normal screen so it
  // stays above the shell prompt.
  if (presented_) tty::write_raw(frame_as_text(shadow_.shown(), depth_, columns_));
  tcsetattr(STDIN_FILENO, TCSADRAIN, &saved_modes_);
  remove_signal_handlers();
}

}  // namespace platform::terminal
