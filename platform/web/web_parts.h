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
#include <functional>
#include <optional>
#include <vector>

#include "platform/live/parts.h"
#include "screen/vga.h"

namespace platform::web {

// The game's clock source: performance.now(), the page's monotonic clock, at the pace the page
// sets (a demo's speed, 0 while paused). Every wait of the parts sleeps here, so the pace is
// kept in one place:
// - A game may begin fast-forwarded to a moment (a seek, a link's moment): until then every
//   wait returns at once with the clock at its deadline, nothing is drawn or sounded, and the
//   run is the same as a run in real time, only thousands of times faster. Then the clock goes
//   on from that moment at the page's pace.
// - The page can end the run at its next wake (a seek back starts a new one).
class PageClock final : public live::ClockSource {
 public:
  // rate: the game's clock runs that many times as fast as the page's. fast_until_ns: the
  // moment to fast-forward to from the start, if any.
  explicit PageClock(double rate = 1, std::optional<std::uint64_t> fast_until_ns = {});

  std::uint64_t now_ns() override;
  void sleep_until_ns(std::uint64_t deadline_ns) override;

  // Sleeps until this clock reaches deadline_ns (live::kNoDeadline: no limit) or the page wakes
  // it for one of `flags` (page_protocol.h; a change of pace always wakes it). While
  // fast-forwarding returns at once. Throws RunEnded{kHangup} once the page has ended the run.
  void sleep(std::uint64_t deadline_ns, int flags);
  // The new pace begins now, or just short of the deadline of the sleep under way when that has
  // passed already (its wake not come yet).
  void set_rate(double rate);
  double rate() const override { return rate_; }
  bool fast() const { return fast_until_.has_value(); }
  // The run ends at its next wake.
  void end_run() { ended_ = true; }
  // The page's clock (ms) at a moment of this one; now for a moment while the clock stands still.
  double page_ms_of(std::uint64_t ns);
  // The deadline of the sleep under way (kNoDeadline: none, or not asleep).
  std::uint64_t sleeping_until() const { return sleeping_until_; }
  // Called once the fast-forward is over, before the first wait at the page's pace.
  std::function<void()> on_arrival;

 private:
  double rate_;
  std::optional<std::uint64_t> fast_until_;
  std::uint64_t fast_now_ = 0;  // the clock while fast-forwarding
  std::uint64_t base_ns_ = 0;   // the clock read base_ns_ ...
  double base_page_ms_ = 0;     // ... when the page's clock read this
  std::uint64_t sleeping_until_ = live::kNoDeadline;
  bool ended_ = false;
};

// The canvas: the VGA renderer's picture of the cells, redrawn only where a cell (or the
// cursor, or the blink phase) changed since the last present. A hidden tab holds the game.
class CanvasDisplay final : public live::Display {
 public:
  explicit CanvasDisplay(PageClock& clock);
  // While the clock fast-forwards nothing is drawn: show() draws the screen of the moment.
  void present(const ScreenView& view) override;
  bool held() override;
  void wait_while_held() override;
  // The adapter's blink and cursor phase moved on (the page calls this at the frame rate's
  // pace while blinking() says it matters): redraws the cells that blink or hold the cursor.
  void tick_phase();
  // Whether any cell shown depends on the blink phase.
  bool blinking() const { return blinking_; }
  // Draws view, the screen on view (the core's, live::LiveHost::shown()), whole, if the clock
  // fast-forwarded past presents not drawn yet.
  void show(const ScreenView& view);

 private:
  void draw(const screen::Buffer& cells, const screen::vga::Cursor& cursor, bool all);

  PageClock& clock_;
  bool behind_ = false;                // presented while fast-forwarding, not drawn yet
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

  explicit PageKeys(PageClock& clock) : clock_(clock) {}
  // From the page's keydown handler.
  void press(Key key);

  void take(std::uint64_t clock_ms, std::vector<Key>& out) override;
  void wait(std::uint64_t deadline_ns) override;

 private:
  PageClock& clock_;
  std::vector<Key> waiting_;
};

// The audio worklet: every stamped change goes to the page's script as it comes, its stamp in
// the page's clock. Nothing is sounded while the clock fast-forwards; resume() sounds what the
// game's speaker plays by then.
class WorkletSpeaker final : public live::SpeakerSink {
 public:
  explicit WorkletSpeaker(PageClock& clock) : clock_(clock) {}
  void change(std::uint64_t t_ns, std::uint16_t hz) override;
  // Sounds again what the game's speaker plays (after a fast-forward or a pause).
  void resume();
  // Silence from now, the game's speaker as it was (a pause).
  void hush();

 private:
  PageClock& clock_;
  std::uint16_t hz_ = 0;
};

}  // namespace platform::web
