// What differs between the terminal, a replay and a test. The console services (console.h)
// call it from the game thread only; the game itself never sees a host.
#pragma once

#include <cstdint>

#include "platform/key_queue.h"
#include "screen/buffer.h"

namespace platform {

// What a display needs to show: the cells, and the console cursor (1-based) when visible. The
// cells are the game's own buffer, which goes on changing after the call: what keeps the screen
// on view keeps a copy.
struct ScreenView {
  const screen::Buffer& cells;
  int cursor_column = 1;
  int cursor_row = 1;
  bool cursor_visible = true;
  // The console's count of writes to the cells, which moves on whenever they may have changed:
  // two views of one console with the same edition hold the same cells. 0: not counted.
  std::uint64_t edition = 0;
};

// Why a run ended before the game's main returned. Hosts may throw RunEnded from any of their
// calls (a signal, the terminal gone, the player quitting through a front end: the terminal's quit
// key, a quit key at a notice that holds the game); the console throws it for the break check
// and for a key that will never come. The driver catches it and leaves through the normal path.
// A new reason goes last, with its row in platform/live/run_outcome.h (its word, its code for the
// page, zmyrk's status, whether a demo that ends so played out).
enum class EndReason { kExit, kBreak, kBlocked, kSignal, kHangup, kQuit };
struct RunEnded {
  EndReason reason;
};

class Host {
 public:
  virtual ~Host() = default;
  // Called before every delay, getch and kbhit: the buffer as it stands must be on the screen
  // when this returns (the game has no refresh step of its own).
  virtual void present(const ScreenView& view) = 0;
  // Called by kbhit and getch: push every key that has arrived by now (full queue: dropped).
  virtual void poll_keys(KeyQueue& queue) = 0;
  // Called by getch when the queue is empty: block until at least one key is queued.
  // Returns false when no key will ever come.
  virtual bool wait_key(KeyQueue& queue) = 0;
  // Called by delay: wait ms milliseconds; 1 to 5 ms waits must not stretch.
  virtual void delay_ms(std::uint16_t ms) = 0;
  // Called by time: seconds of calendar time.
  virtual std::int32_t seconds() = 0;
  // Called by sound and nosound, unfiltered: a tone of 18 Hz or less must change nothing
  // audible (platform::speaker::audible), but a recorder still sees the call.
  virtual void sound(std::uint16_t hz) = 0;
  virtual void nosound() = 0;
};

}  // namespace platform
