#include "platform/live/pad.h"

#include <cmath>
#include <limits>

#include "platform/pc_keys.h"

namespace platform::live {
namespace {

constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

}  // namespace

PadMapper::Direction PadMapper::stick_direction(const PadState& pad, Direction now) {
  const float x = pad.stick_x, y = pad.stick_y, across = std::fabs(x), along = std::fabs(y);
  if (across < kPadStickDeadZone && along < kPadStickDeadZone) return Direction::kNone;
  // The larger axis; near the diagonal the one held stays until the other is clearly larger, so
  // a thumb resting there (the axes taking turns by a hair) does not zigzag the snake.
  const bool across_now = now == Direction::kLeft || now == Direction::kRight;
  const bool along_now = now == Direction::kUp || now == Direction::kDown;
  const bool horizontal = across_now  ? across + kPadStickTurnMargin >= along
                          : along_now ? across > along + kPadStickTurnMargin
                                      : across >= along;
  if (horizontal) return x > 0 ? Direction::kRight : Direction::kLeft;
  return y > 0 ? Direction::kDown : Direction::kUp;
}

void PadMapper::update(const PadState& pad, std::uint64_t t_ms, bool asks_digit,
                       std::vector<Key>& out) {
  if (asks_digit && !asks_digit_) digit_ = kPadFirstDigit;  // each question starts at 5
  asks_digit_ = asks_digit;
  const auto pressed = [&](bool now, bool before) { return now && !before; };
  const auto arrow = [&](Direction d) {
    constexpr Key kArrows[] = {{}, pc::kUp, pc::kDown, pc::kLeft, pc::kRight};  // by Direction
    if (d != Direction::kNone) out.push_back(kArrows[static_cast<int>(d)]);
  };
  // The newest direction pressed, on the d-pad or the stick, is the one sent.
  const std::pair<bool, Direction> buttons[] = {
      {pressed(pad.up, last_.up), Direction::kUp},
      {pressed(pad.down, last_.down), Direction::kDown},
      {pressed(pad.left, last_.left), Direction::kLeft},
      {pressed(pad.right, last_.right), Direction::kRight}};
  for (const auto& [now, d] : buttons)
    if (now) arrow(d);
  const Direction stick = stick_direction(pad, stick_);
  if (stick != stick_) arrow(stick);
  stick_ = stick;

  if (asks_digit_) {
    if (pressed(pad.rb, last_.rb) && digit_ < 9) ++digit_;
    if (pressed(pad.lb, last_.lb) && digit_ > 1) --digit_;
  }
  if (pressed(pad.a, last_.a)) {
    out.push_back(asks_digit_ ? pc::plain(static_cast<std::uint8_t>('0' + digit_)) : pc::kEnter);
    digit_ = kPadFirstDigit;  // the next question (the speed, after the difficulty) from 5 again
  }
  if (pressed(pad.start, last_.start)) out.push_back(pc::kSpace);
  if (pad.b && !last_.b) {
    b_held_ = true;
    b_sent_ = false;
    b_since_ms_ = t_ms;
  }
  if (!pad.b) b_held_ = false;
  last_ = pad;
  tick(t_ms, out);
}

void PadMapper::tick(std::uint64_t t_ms, std::vector<Key>& out) {
  if (b_held_ && !b_sent_ && t_ms >= b_since_ms_ + kPadEscapeHoldMs) {
    out.push_back(pc::kEscape);
    b_sent_ = true;
  }
}

std::uint64_t PadMapper::next_ms() const {
  return b_held_ && !b_sent_ ? b_since_ms_ + kPadEscapeHoldMs : kNever;
}

std::string PadMapper::picker_line() const {
  if (!asks_digit_) return {};
  return "Pad: LB < " + std::to_string(digit_) + " > RB   A answers " + std::to_string(digit_);
}

}  // namespace platform::live
