#include "game/cues.h"

namespace game::cue {
namespace {

// The random cues: a fresh r for every note, scaled by the loop counter in 32-bit arithmetic.
std::int32_t scaled(platform::Console& con, std::int16_t i) {
  const std::int32_t r = con.rand();
  return r * i / 32768;
}

}  // namespace

void menu_beep(platform::Console& con) {
  con.sound(480);
  con.delay(150);
  con.nosound();
}

void start_jingle(platform::Console& con) {
  // Four rising notes with no silence between them, ending an octave above the first.
  for (const std::uint16_t hz : {264, 336, 394, 528}) {
    con.sound(hz);
    con.delay(200);
  }
  con.nosound();
}

void tick_click(platform::Console& con) {
  con.sound(100);
  con.delay(5);
  con.nosound();
}

void eat_chirp(platform::Console& con) {
  for (std::int16_t i = 200; i > 10; i -= 4) {
    con.sound(static_cast<std::uint16_t>(400 - scaled(con, i)));
    con.delay(3);
    con.nosound();
  }
}

void crash_crackle(platform::Console& con) {
  // Notes of 18 Hz or less come out as silent gaps: the speaker ignores them.
  for (std::int16_t i = 150; i > 50; i -= 2) {
    con.sound(static_cast<std::uint16_t>(scaled(con, i) + 1));
    con.delay(5);
    con.nosound();
  }
}

void segment_crackle(platform::Console& con) {
  for (std::int16_t i = 150; i > 50; i -= 4) {
    con.sound(static_cast<std::uint16_t>(scaled(con, i) + 1));
    con.delay(2);
    con.nosound();
  }
}

void victory_note(platform::Console& con, std::int16_t i) {
  con.sound(static_cast<std::uint16_t>(800 - scaled(con, i)));
  con.delay(5);
}

}  // namespace game::cue
