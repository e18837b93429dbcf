// The web page's parts of the live core (platform/live/parts.h): the page's clock, the canvas
// as the display, the keyboard events as the key source, the audio worklet as the speaker. They
// only carry things to and from the page's script (library.js); the clock, the holds, the key
// stamping and the speaker's stamps are the core's.
//
// Every wait is an Asyncify sleep: the game's blocking delay and getch return to the browser's
// event loop, and the game goes on where it was when the page wakes it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/live/parts.h"
#include "screen/vga.h"

namespace platform::web {

// performance.now(), the page's monotonic clock, in nanoseconds.
class PageClock final : public live::ClockSource {
 public:
  std::uint64_t now_ns() override;
  void sleep_until_ns(std::uint64_t deadline_ns) override;
};

// The canvas: the VGA renderer's picture of the cells, redrawn only where a cell (or the
// cursor, or the blink phase) changed since the last present. A hidden tab holds the game.
class CanvasDisplay final : public live::Display {
 public:
  CanvasDisplay();
  void present(const ScreenView& view) override;
  bool held() override;
  void wait_while_held() override;
  // The adapter's blink and cursor phase moved on (the page calls this at the frame rate's
  // pace while blinking() says it matters): redraws the cells that blink or hold the cursor.
  void tick_phase();
  // Whether any cell shown depends on the blink phase.
  bool blinking() const { return blinking_; }

 private:
  void draw(const screen::Buffer& cells, const screen::vga::Cursor& cursor, bool all);

  std::vector<std::uint8_t> indices_;  // the renderer's index image
  std::vector<std::uint8_t> rgba_;     // the same as the canvas takes it
  screen::vga::Frame shown_{};
  bool drawn_ = false;
  bool blinking_ = false;
};

// The keyboard: keydown events the page has mapped (key_map.h) wait here until the core takes
// them.
class PageKeys final : public live::KeySource {
 public:
  static constexpr std::size_t kMaxWaiting = 64;  // a held key's repeats beyond this are lost

  // From the page's keydown handler.
  void press(Key key);

  void take(std::uint64_t clock_ms, std::vector<Key>& out) override;
  void wait(std::uint64_t deadline_ns) override;

 private:
  std::vector<Key> waiting_;
};

// The audio worklet: every stamped change goes to the page's script as it comes.
class WorkletSpeaker final : public live::SpeakerSink {
 public:
  void change(std::uint64_t t_ns, std::uint16_t hz) override;
};

}  // namespace platform::web
