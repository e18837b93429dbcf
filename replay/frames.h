// Every screen a replay presents, handed as it comes to the writers of moving pictures and
// casts, so that a run of hours is written without keeping its screens.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "replay/replay.h"
#include "screen/buffer.h"
#include "screen/vga.h"

namespace replay {

// How long an animation holds the end screen before it starts again.
constexpr std::uint64_t kEndHoldMs = 3000;

struct Frame {
  const screen::Buffer& cells;
  screen::vga::Cursor cursor;
  std::uint64_t at_ms = 0;  // the virtual clock at the present
};

// A writer fed with every present of a run. Presents come in time order, many of them showing
// what the one before showed (every kbhit presents).
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  virtual void frame(const Frame& frame) = 0;
  // The run has ended at end_ms: completes the file. Returns an empty string, or why the file
  // could not be written (one line); a sink that failed earlier says so here and has left no
  // partial file.
  virtual std::string finish(std::uint64_t end_ms) = 0;
};

// A sink whose file is open, or nothing and why (one line) when it could not be made.
template <typename Sink>
std::unique_ptr<FrameSink> opened(std::unique_ptr<Sink> sink, std::string& why) {
  if (sink->error().empty()) return sink;
  why = sink->error();
  return nullptr;
}

// Plays the game as play() does, with every present handed to each sink in turn.
void play(Result& result, std::span<FrameSink* const> sinks, const game::TickHook& hook = {});

// A pixel rectangle at the VGA picture's own scale; empty when width or height is 0.
struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
};

// The latest screen as a still picture shows it (blinking text in its visible phase, a visible
// cursor drawn), kept as an index image that only the changed cells are drawn into again, and
// the rectangle of cells that changed since the writer last took it.
class Canvas {
 public:
  Canvas();
  // Whether the screen looks the same as the last one taken (cells and cursor alike).
  bool same(const screen::Buffer& cells, const screen::vga::Cursor& cursor) const;
  // Takes the screen; what changed is added to the pending rectangle.
  void update(const screen::Buffer& cells, const screen::vga::Cursor& cursor);
  // The cells drawn again since the last call, as pixels (the whole picture the first time).
  Rect take_changes();
  std::span<const std::uint8_t> indices() const { return pixels_; }

 private:
  void redraw(int index);
  std::vector<std::uint8_t> pixels_;
  screen::Buffer cells_{};
  screen::vga::Cursor cursor_{};
  bool drawn_ = false;
  int first_column_ = screen::kColumns, first_row_ = screen::kRows, last_column_ = -1,
      last_row_ = -1;
};

}  // namespace replay
