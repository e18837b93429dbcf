// What the terminal shows, kept so each present hands the painter only the cells that changed: a
// play tick changes three or four cells, and drawing all 2000 every time doubled the CPU.
#pragma once

#include <vector>

#include "screen/buffer.h"

namespace platform::terminal {

class Shadow {
 public:
  // Appends to `changed` the index (y * 80 + x) of every cell of `now` that differs from the last
  // diff, in row order (every cell after invalidate), and takes `now` as what is shown.
  void diff(const screen::Buffer& now, std::vector<int>& changed);
  // The terminal was cleared or resized: the next diff reports every cell.
  void invalidate() { valid_ = false; }
  bool valid() const { return valid_; }
  // What the last diff took as shown (kept across invalidate, for a redraw).
  const screen::Buffer& shown() const { return shown_; }

 private:
  screen::Buffer shown_{};
  bool valid_ = false;
};

}  // namespace platform::terminal
