// The game: one driver from the intro screen to the exit, over the console services only.
#pragma once

#include "game/stages.h"
#include "platform/console.h"

namespace game {

// How one game of a run came to its end.
enum class GameEnd {
  kGameOver,    // the game-over box, at its first key wait
  kVictory,     // the victory box that stays, at its first key wait
  kQuit,        // the player left in it: Escape in play, the break check, a front end's quit key
  kUnfinished,  // the run was ended otherwise (its keys ran out, a hang-up, a signal)
};

// Told by the driver when each game of the run begins (the speed answer taken, the settings in
// the state) and when it ends, with the state as it stands then. A game still running when the
// run ends is told at that moment.
class GameWatch {
 public:
  virtual ~GameWatch() = default;
  virtual void begun(const State& s) = 0;
  virtual void ended(const State& s, GameEnd end) = 0;
};

// The game's main: runs until the player leaves (Escape in play, or after the victory).
// A host or the break check may end it early by throwing platform::RunEnded.
void run(platform::Console& con);
// The same, calling hook after every completed tick of play (tests, fuzzing).
void run(platform::Console& con, const TickHook& hook);
// Runs the game to its end and says how it ended: EndReason::kExit when the game's main
// returned, else the reason it was ended early with (platform::RunEnded).
platform::EndReason run_to_end(platform::Console& con, const TickHook& hook = {},
                               GameWatch* watch = nullptr);

}  // namespace game
