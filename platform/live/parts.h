// The narrow parts a live front end plugs into the live core (live_host.h): something to look at,
// something to type on, a clock and a speaker. The terminal, the window and the web page each
// bring a display and a key source; the clock, the speaker, the holds and the key stamping are the
// core's, so they behave the same in every front end.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "platform/host.h"
#include "platform/key_queue.h"

namespace platform::live {

inline constexpr std::uint64_t kNoDeadline = std::numeric_limits<std::uint64_t>::max();

// Where the core reads the time and sleeps: the monotonic clock, or a test's fake.
class ClockSource {
 public:
  virtual ~ClockSource() = default;
  virtual std::uint64_t now_ns() = 0;
  virtual void sleep_until_ns(std::uint64_t deadline_ns) = 0;
  // How many times as fast as real time this clock runs (a demo played faster, 0 paused): the
  // core's real-time limits are that many times as long in it.
  virtual double rate() const { return 1; }
};

// CLOCK_MONOTONIC (the same clock as std::chrono::steady_clock): clock_nanosleep to an absolute
// deadline, resumed after signals, with the calling thread's timer slack set to its minimum the
// first time (the default 50 us slack is most of a short wait's overshoot).
ClockSource& monotonic_clock();

// What the player looks at.
class Display {
 public:
  virtual ~Display() = default;
  // Called before every delay, getch and kbhit: the view must be on the display when this
  // returns (the game has no refresh step of its own).
  virtual void present(const ScreenView& view) = 0;
  // True while the display cannot show the game: a terminal too small, a hidden browser tab. The
  // core then silences the speaker and stops the game's clock until the hold is over.
  virtual bool held() { return false; }
  // Called by the core while held(): returns once the hold may be over (the core asks again).
  // May throw RunEnded: the player quit at the notice, the display went away.
  virtual void wait_while_held() {}
  // The strip under the screen (strip.h) a display was given has changed between two presents
  // (a paused demo's bar): it is drawn now. A present draws it too, when it has changed.
  virtual void strip_changed() {}
  // The keys read are a demo's player's (true) or the game's again (false, the demo taken over
  // or ended): a display that reads a pad does not ask it for the game's digits meanwhile.
  virtual void player_keys(bool /*on*/) {}
};

// What the player types on, already decoded into the PC keyboard's codes.
class KeySource {
 public:
  virtual ~KeySource() = default;
  // Appends the keys that have arrived since the last call, in arrival order. clock_ms is the
  // game's clock, for a source that plays a script; a keyboard ignores it.
  virtual void take(std::uint64_t clock_ms, std::vector<Key>& out) = 0;
  // Sleeps until input may have arrived or the clock source reaches deadline_ns (kNoDeadline:
  // no limit); may return early. A keyboard reads and decodes its input here, so the bytes of a
  // key are told apart by when they really came, even while the game sleeps in a delay.
  virtual void wait(std::uint64_t deadline_ns) = 0;
  // A source that plays a script: the game-clock time its next key is due. Nothing for a
  // keyboard, whose keys come when they come.
  virtual std::optional<std::uint64_t> next_due_ms() const { return std::nullopt; }
  // False once no key can ever come again (a script played out): a getch that would wait ends
  // the run there.
  virtual bool more_to_come() const { return true; }
};

// Where the core sends the speaker's changes, each stamped with the monotonic time it takes
// effect (hz 0: silence). Never blocks: the game thread calls it between its waits.
class SpeakerSink {
 public:
  virtual ~SpeakerSink() = default;
  virtual void change(std::uint64_t t_ns, std::uint16_t hz) = 0;
  // Silence from t_ns on, and the changes already sent for after it forgotten (a hold has begun
  // while they were still to come; the core sends them again, later, once it is over). False
  // when the sink cannot take changes back: they play out.
  virtual bool cut(std::uint64_t /*t_ns*/) { return false; }
};

// Told every batch of keys the core takes, with the game clock they were stamped with, before
// they join the queue (keys a full queue drops included): enough to replay the game exactly.
// `shown` is the screen as the game took them, for a recording to check itself by.
class KeyRecorder {
 public:
  virtual ~KeyRecorder() = default;
  virtual void keys(std::uint64_t clock_ms, std::span<const Key> keys,
                    const screen::Buffer& shown) = 0;
  // A demo's keys end at the game-clock moment at_ms: the keys from there on are a viewer's who
  // took the demo over (a recording says so: script::taken_over_line).
  virtual void taken_over(std::uint64_t /*at_ms*/) {}
};

}  // namespace platform::live
