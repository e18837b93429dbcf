// Every screen a replay shows, handed to the writers of moving pictures and casts once it has
// ended, so that a run of hours is written without keeping its screens, and each changed cell
// is drawn once however many writers there are.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/live/strip.h"
#include "platform/script/script_host.h"
#include "replay/picture.h"
#include "replay/replay.h"
#include "screen/buffer.h"
#include "screen/vga.h"

namespace replay {

// How long an animation holds the end screen before it starts again.
constexpr std::uint64_t kEndHoldMs = 3000;

// --gloss: the window's strip with its gloss line alone (platform/live/strip.h) showing text (a
// screen's gloss, replay/gloss.h), drawn as one text row of the VGA font under the picture,
// grey on black; a row of black blanks when the text is "".
platform::live::StripRow gloss_strip(std::string_view text);
// The pictures' height: the screen's, and the gloss strip's under it.
constexpr int picture_height(bool gloss) {
  return screen::vga::kHeight + (gloss ? screen::vga::kCellHeight : 0);
}

// The latest screen as a still picture shows it (blinking text in its visible phase, a visible
// cursor drawn), kept as an index image that only the cells drawn again by vga::redraw change.
// With the gloss, the image is picture_height(true) high, the gloss strip under the screen,
// and the gloss's text is kept beside it.
class Canvas {
 public:
  explicit Canvas(bool gloss = false);
  // Whether the screen looks as the one taken last (no cell would be drawn again).
  bool same(const screen::Buffer& cells, const screen::vga::Cursor& cursor) const;
  // Takes the screen; returns the pixels of the cells drawn again (the whole picture the first
  // time), the strip's when its text changed.
  Rect update(const screen::Buffer& cells, const screen::vga::Cursor& cursor);
  const screen::Buffer& cells() const { return shown_.cells; }
  // The screen and, with the gloss, its strip.
  IndexImage image() const { return {pixels_, screen::vga::kWidth, picture_height(gloss_on_)}; }
  // The screen alone, 720 x 400 (its first rows of image()).
  IndexImage screen_image() const {
    return {std::span(pixels_).first(screen::vga::kPixels), screen::vga::kWidth,
            screen::vga::kHeight};
  }
  // The gloss of the screen (replay/gloss.h), "" without the gloss.
  const std::string& gloss() const { return gloss_; }

 private:
  bool gloss_on_;
  std::vector<std::uint8_t> pixels_;
  screen::vga::Frame shown_{};
  bool drawn_ = false;
  std::string gloss_;
  platform::live::StripRow strip_row_{};
};

// One screen of a run, handed on once it has ended: when a screen that looks different is
// presented, or when the run is over.
struct Shown {
  const Canvas& canvas;    // the screen, drawn
  Rect changed;            // what differs from the screen handed before (all, the first time)
  std::uint64_t from_ms;   // the virtual clock at its first present
  std::uint64_t until_ms;  // and at the next screen's, or at the end of the run
  bool last;               // the end screen
};

// A writer fed with every screen of a run, in time order.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  virtual void screen(const Shown& shown) = 0;
  // The run is over (its end screen handed, unless none was shown): completes the file.
  // Returns an empty string, or why the file could not be written (one line); a sink that
  // failed earlier says so here and has left no partial file.
  virtual std::string finish(bool none_shown) = 0;
};

// What any writer may take from the run before it starts.
struct SinkStart {
  int scale = 1;                                         // the enlargement asked for
  std::uint32_t seconds = 0;                             // the calendar second the run starts at
  std::string title;                                     // the script's name
  const std::vector<platform::script::ToneCall>& tones;  // the tone calls, growing as it runs
  // --gloss: the pictures picture_height(true) high, the gloss strip under the screen (the
  // canvas has it); the video its subtitles.
  bool gloss = false;
};
// How every writer is made: into path, or nothing and why (one line) when it cannot be.
using OpenSink = std::unique_ptr<FrameSink> (*)(const std::string& path, const SinkStart& start,
                                                std::string& why);

// How the screens are handed on.
struct PlayOptions {
  // As the calm screen shows them (platform/live/calm.h: no colour change of a cell within
  // 334 ms of its last), held colours handed on as they come due.
  bool calm = false;
  // On a canvas with the gloss strip (Canvas(true)).
  bool gloss = false;
};

// Plays the game as play() does, each screen handed to every sink in turn. False when the run
// showed no screen.
bool play(Result& result, std::span<FrameSink* const> sinks, const game::TickHook& hook = {},
          PlayOptions options = {});

}  // namespace replay
