/*
 * Finds the cells whose two bytes differ from the kept frame, then keeps the new frame for the
 * next call.
 */
#include "platform/terminal/shadow.h"

namespace platform::terminal {

void Shadow::diff(const screen::Buffer& now, std::vector<int>& changed) {
  constexpr int kCells = screen::kColumns * screen::kRows;
  for (int i = 0; i < kCells; ++i) {
    const auto at = static_cast<std::size_t>(i) * 2;
    if (valid_ && now.bytes[at] == shown_.bytes[at] && now.bytes[at + 1] == shown_.bytes[at + 1])
      continue;
    changed.push_back(i);
  }
  // Must follow the loop, which still compares against the old cells.
  shown_ = now;
  valid_ = true;
}

}  // namespace platform::terminal
