// The stages of the driver. Each works on the one State; game.cpp passes control between them.
#pragma once

#include <functional>

#include "game/state.h"
#include "platform/console.h"

namespace game {

enum class LevelStartEnd { kPlay, kVictory };
enum class PlayEnd { kNextLevel, kCrash, kEscape };

// Clears the screen, draws the frame and the status line and sets the quota; at level 10 it stops
// there. Otherwise it draws the obstacles, sets the snake and passes the start gate.
LevelStartEnd level_start(platform::Console& con, State& s);

// The obstacles of level lev (none for level 1 and for anything past 9).
void draw_obstacles(platform::Console& con, std::int8_t lev);

// Called after every completed tick of play; tests and the fuzzer watch the game through it
// (a test may also draw on the screen there, to set up a crab where it wants one).
using TickHook = std::function<void(const State&, platform::Console&)>;

// Ticks until the quota is eaten, the snake crashes or Escape is taken.
PlayEnd play_loop(platform::Console& con, State& s, const TickHook& hook);

// Crackles, marks the snake segment by segment, and waits for a key.
void crash_sequence(platform::Console& con, State& s);

// The status fields that change in play.
void write_score_and_crabs(platform::Console& con, const State& s);

}  // namespace game
