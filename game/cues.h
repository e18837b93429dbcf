// The seven sound cues. Each is synchronous: the game draws nothing and reads no keys while it
// plays, so keys pressed meanwhile wait in the key queue.
#pragma once

#include <cstdint>

#include "platform/console.h"

namespace game::cue {

void menu_beep(platform::Console& con);        // before every read at the settings prompts
void start_jingle(platform::Console& con);     // at the start gate, between the key's two codes
void tick_click(platform::Console& con);       // once per completed move
void eat_chirp(platform::Console& con);        // a crab eaten
void crash_crackle(platform::Console& con);    // first thing after a collision
void segment_crackle(platform::Console& con);  // after each segment turns into a crash mark
// One note of the victory sweep for step i; it leaves its tone sounding, so the notes of the
// sweep follow each other without a gap until the caller silences the speaker.
void victory_note(platform::Console& con, std::int16_t i);

}  // namespace game::cue
