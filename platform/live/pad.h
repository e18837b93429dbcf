// A gamepad as the game's keyboard: one mapping for every front end that reads a pad (the
// window's SDL game controllers, the page's Gamepad API). Pure: the pad's state and the time
// come in, the PC's key codes go out, so recordings and screen lines are what the keys make.
//
//   d-pad, left stick  the arrows: the newest direction wins, no diagonals (the stick turns when
//                      the other axis is clearly the larger)
//   A                  Enter; while the game asks for a digit, the digit picked
//   RB, LB             while the game asks for a digit: the picked digit up, down (1..9, from 5)
//   B held 1 s         Escape (a tap does nothing: a thumb cannot end a game by accident)
//   Start              Space
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/key_queue.h"

namespace platform::live {

struct PadState {
  bool up = false, down = false, left = false, right = false;
  bool a = false, b = false, start = false, lb = false, rb = false;
  float stick_x = 0, stick_y = 0;  // -1 (left, up) .. 1 (right, down)
  friend bool operator==(const PadState&, const PadState&) = default;
};

inline constexpr std::uint64_t kPadEscapeHoldMs = 1000;
inline constexpr float kPadStickDeadZone = 0.5f;
// How much larger the other axis must be to turn the stick's direction (axes run -1..1).
inline constexpr float kPadStickTurnMargin = 0.25f;
inline constexpr int kPadFirstDigit = 5;

class PadMapper {
 public:
  // The pad as it stands at t_ms; the keys it gives are appended. asks_digit: the game waits for
  // a digit now (a prompt is on the screen).
  void update(const PadState& pad, std::uint64_t t_ms, bool asks_digit, std::vector<Key>& out);
  // The time passes with the pad as it was (B held on): its keys, if one came due.
  void tick(std::uint64_t t_ms, std::vector<Key>& out);
  // When a key comes due with no change of the pad (B held toward its Escape); ~0 when none.
  std::uint64_t next_ms() const;
  // The digit picker's line while the game asks for a digit, "" otherwise.
  std::string picker_line() const;
  int digit() const { return digit_; }

 private:
  enum class Direction { kNone, kUp, kDown, kLeft, kRight };
  static Direction stick_direction(const PadState& pad, Direction now);

  PadState last_{};
  Direction stick_ = Direction::kNone;
  bool asks_digit_ = false;
  int digit_ = kPadFirstDigit;
  std::uint64_t b_since_ms_ = 0;
  bool b_held_ = false, b_sent_ = false;
};

}  // namespace platform::live
