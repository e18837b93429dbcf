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
// Runs the game to its end and says how it ended: EndReason::kExit when the game's main
// returned, else the reason it was ended early with (platform::RunEnded).
platform::EndReason run_to_end(platform::Console& con, const TickHook& hook = {});

}  // namespace game
