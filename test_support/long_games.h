// Long games for the benchmarks, worked out by playing them once on the scripted host.
#pragma once

#include <vector>

#include "platform/script/key_script.h"

namespace test_support::long_games {

// A key script of about `minutes` of virtual play: game after game in which nobody steers, so
// the snake runs into the frame four times, at every speed in turn. The keys are worked out by
// playing once and answering each key wait 300 ms after it begins.
std::vector<platform::script::ScriptedKey> game_overs(int minutes);

}  // namespace test_support::long_games
