// The live core: one Host for every live front end, built from a display, a key source, a clock
// and a speaker (parts.h).
//
// The game's clock is kept in whole milliseconds with exactly the meaning the replay gives it:
// a delay adds its length, and the core sleeps to that moment as an absolute deadline (so work
// between delays is caught up and short waits do not stretch) before the next screen that
// differs is drawn or the keys are next looked at; sounds stamped meanwhile go to the speaker
// ahead of their time, so a tick with a click sleeps once. A getch that has to wait adds the time
// waited, rounded up to whole milliseconds and at least 1, so that the clock afterwards is the
// key's arrival time; a hold adds nothing. Keys are taken from the source only at the first
// kbhit or getch of each clock value and stamped with it. So a live game is a deterministic
// function of its start second and its stamped keys, and the replay tool plays a recording of it
// to the same end.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/host.h"
#include "platform/live/parts.h"
#include "screen/buffer.h"

namespace platform::live {

struct Parts {
  Display& display;
  KeySource& keys;
  ClockSource& clock = monotonic_clock();
  SpeakerSink* speaker = nullptr;   // null: the game plays silently and keeps its time
  KeyRecorder* recorder = nullptr;  // null: nothing is recorded
  std::uint32_t start_seconds = 0;  // time() at clock 0, as the old 32-bit clock held it
};

class LiveHost final : public Host {
 public:
  // Behind its deadline by more than this of real time at a delay, the game stood still (the
  // process was stopped, the machine slept): the clock goes on from now instead of rushing
  // through the time it missed.
  static constexpr std::uint64_t kStallNs = 20'000'000;

  explicit LiveHost(const Parts& parts);

  void present(const ScreenView& view) override;
  void poll_keys(KeyQueue& queue) override;
  bool wait_key(KeyQueue& queue) override;
  void delay_ms(std::uint16_t ms) override;
  std::int32_t seconds() override;
  void sound(std::uint16_t hz) override;
  void nosound() override;

  // Stops any tone; the run is over.
  void silence();
  // The game's clock, in milliseconds since the start.
  std::uint64_t clock_ms() const { return clock_ms_; }
  // Where the game's clock stands at the clock source's moment now_ns, a sleep under way
  // counted in: a delay's deadline is clock_ms() itself, a key wait's start lies behind it.
  double clock_ms_at(std::uint64_t now_ns) const;
  // The screen on the display: the last view presented (nothing before the first). A copy, for
  // while a delay owes its sleep the game's buffer already holds the next screen, not due yet.
  std::optional<ScreenView> shown() const;

 private:
  // Monotonic time at which the game's clock reads clock_ms (never before the anchor).
  std::uint64_t real_ns_of(std::uint64_t clock_ms) const {
    return anchor_ns_ + (clock_ms - anchor_clock_ms_) * 1'000'000u;
  }
  // The game's clock reads clock_ms_ now.
  void anchor_now();
  // Takes, stamps, records and queues the source's new keys; false when there were none.
  bool take_keys(KeyQueue& queue);
  // While the display holds: silence, wait, no game time passing, then the tone and the screen
  // as they were.
  void hold_while_held();
  void change(std::uint16_t hz);
  void stamp(std::uint64_t t_ns, std::uint16_t hz);
  // Sleeps to the moment the clock reads clock_ms_ (reading keys meanwhile), if a delay owes it.
  void settle();
  // Nothing owed: every change stamped so far is in the past.
  void settled();
  bool drawn_already(const ScreenView& view);

  Display& display_;
  KeySource& keys_;
  ClockSource& clock_;
  SpeakerSink* speaker_;
  KeyRecorder* recorder_;
  std::uint32_t start_seconds_;

  std::uint64_t clock_ms_ = 0;
  std::uint64_t anchor_ns_ = 0;  // monotonic time when the clock read anchor_clock_ms_
  std::uint64_t anchor_clock_ms_ = 0;
  std::optional<std::uint64_t> polled_at_ms_;  // clock value of the last take from the source
  std::vector<Key> taken_;
  // The last view presented, to tell a new screen and to bring back after a hold.
  struct Shown {
    screen::Buffer cells;
    int cursor_column;
    int cursor_row;
    bool cursor_visible;
    std::uint64_t edition;  // the view's (ScreenView::edition)
  };
  std::optional<Shown> shown_;
  std::uint16_t sounding_hz_ = 0;  // what the speaker plays, for a hold to stop and resume
  std::uint64_t last_stamp_ns_ = 0;

  bool owed_ = false;  // a delay has not slept yet: the clock may be ahead of real time
  struct Ahead {
    std::uint64_t clock_ms;
    std::uint16_t hz;
  };
  std::vector<Ahead> ahead_;      // changes stamped while owed, perhaps still to sound
  std::uint16_t settled_hz_ = 0;  // what sounds before the first of them
};

}  // namespace platform::live
