// The game: one driver from the intro screen to the exit, over the console services only.
#pragma once

#include "game/stages.h"
#include "platform/console.h"

namespace game {

// The game's main: runs until the player leaves (Escape in play, or after the victory).
// A host or the break check may end it early by throwing platform::RunEnded.
void run(platform::Console& con);
// The same, calling hook after every completed tick of play (tests, fuzzing).
void run(platform::Console& con, const TickHook& hook);

}  // namespace game
