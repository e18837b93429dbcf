// A calm screen: no part of it changes colour more than three times a second. The game's victory
// box changes colour every few milliseconds; shown calm, each colour a cell shows stays at least
// 334 ms, and when it has, the cell takes the colour the game has then (the game runs on
// underneath exactly as before: its own buffer, its recording and its sound are untouched).
//
// A cell whose character changes is drawing, not flashing: it is shown at once (a snake moving,
// a text written), so play looks the same. A colour change of a cell whose character stays is
// shown when the cell's colour has stood 334 ms, else held until it has.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "platform/host.h"
#include "platform/live/parts.h"
#include "screen/buffer.h"

namespace platform::live {

inline constexpr std::uint64_t kCalmHoldMs = 334;
inline constexpr std::uint64_t kCalmNever = std::numeric_limits<std::uint64_t>::max();

// Pure: the game's screens over time in, the screens to show out. Times are milliseconds of any
// clock that never goes back.
class CalmScreen {
 public:
  // The game's screen from t_ms on; what to show now.
  const screen::Buffer& feed(const screen::Buffer& game, std::uint64_t t_ms);
  // What to show at t_ms with no new screen from the game (held colours that came due).
  const screen::Buffer& at(std::uint64_t t_ms);
  // When what it shows next changes with no new screen from the game; kCalmNever: nothing held.
  std::uint64_t next_ms() const { return next_ms_; }
  const screen::Buffer& shown() const { return shown_; }

 private:
  static constexpr std::size_t kCells = std::size_t{screen::kColumns} * screen::kRows;
  static constexpr std::uint64_t kUnchanged = kCalmNever;

  screen::Buffer game_{};
  screen::Buffer shown_{};
  bool started_ = false;
  std::array<std::uint64_t, kCells> coloured_ms_{};  // when each cell's colour last changed
  std::uint64_t next_ms_ = kCalmNever;
};

// The calm screen in front of a display, and the key source in front of the game's: a wait for
// keys ends in time for a held colour's due moment, which is then presented, so the screen turns
// calm colours on time also while the game waits for a key.
class CalmFront final : public Display, public KeySource {
 public:
  CalmFront(Display& display, KeySource& keys, ClockSource& clock, bool on = true)
      : display_(display), keys_(keys), clock_(clock), on_(on) {}
  // Off, the game's screens go to the display as they are (the page's setting, changed at any
  // moment: on again, the next screen starts afresh).
  void calm(bool on);
  // The run has ended on the screen presented last: the colours still held are shown once they
  // have stood their time (this waits for them, at most kCalmHoldMs), so that what stays on the
  // display after the game (above the shell's prompt, in a window left open) is the game's own
  // last screen.
  void settle();

  void present(const ScreenView& view) override;
  bool held() override { return display_.held(); }
  void wait_while_held() override { display_.wait_while_held(); }
  void strip_changed() override { display_.strip_changed(); }
  void player_keys(bool on) override { display_.player_keys(on); }

  void take(std::uint64_t clock_ms, std::vector<Key>& out) override;
  void wait(std::uint64_t deadline_ns) override;
  std::optional<std::uint64_t> next_due_ms() const override { return keys_.next_due_ms(); }
  bool more_to_come() const override { return keys_.more_to_come(); }

 private:
  std::uint64_t now_ms() const { return clock_.now_ns() / 1'000'000u; }
  void show(const screen::Buffer& cells);
  // Presents what came due by now, if anything did.
  void catch_up();

  Display& display_;
  KeySource& keys_;
  ClockSource& clock_;
  CalmScreen calm_;
  bool on_;
  bool viewed_ = false;
  int cursor_column_ = 1, cursor_row_ = 1;
  bool cursor_visible_ = false;
};

}  // namespace platform::live
