// What each of the front ends' own keys (platform/own_keys.h) does, decided here once for every
// front end: the reader says which own key came, and hands it with what it can act on to act().
//
// | own key                  | what it does                                                  |
// |--------------------------|---------------------------------------------------------------|
// | quit                     | the run ends (RunEnded kQuit): the program ends with status 0 |
// | suspend                  | the front end's suspend (the terminal's job control)          |
// | full screen              | the front end's full screen, on or off                        |
// | pause .. play on         | the demo's player (a demo's pause, seeks, speed, play on)     |
//
// A target that has no such thing (full screen in the terminal, the player outside a demo)
// leaves the key at nothing.
#pragma once

#include <cstdint>

#include "platform/own_keys.h"

namespace platform::live {

// What a front end or a demo's player can be asked to do; each overrides what it has.
class OwnKeyTarget {
 public:
  virtual ~OwnKeyTarget() = default;
  virtual void request_suspend() {}
  virtual void toggle_full_screen() {}
  // The player's: pause or play on from where the demo stands.
  virtual void toggle_pause() {}
  // By ms of the demo's clock (negative: back), clamped to its start and its end.
  virtual void seek_by(std::int64_t /*ms*/) {}
  // To the demo's start (false) or its end (true).
  virtual void seek_to_end(bool /*end*/) {}
  // Twice (true) or half (false) the speed, within the player's limits.
  virtual void change_speed(bool /*faster*/) {}
  virtual void play_on() {}
};

// Does what `key` does to `target`. Throws RunEnded{kQuit} for the quit key.
void act(OwnKey key, OwnKeyTarget& target);
// Each key of the set in OwnKey's order: the quit key before any other.
void act(const OwnKeySet& keys, OwnKeyTarget& target);

}  // namespace platform::live
