#include "game/cues.h"
#include "game/stages.h"
#include "game/texts.h"

namespace game {
namespace {

constexpr std::int8_t kObstacle = 0x0A;  // ◙, light cyan on red

void wall(platform::Console& con, int x, int y) {
  con.printchar(kObstacle, wrap_s8(x), wrap_s8(y), 11, 4);
}

}  // namespace

void draw_obstacles(platform::Console& con, std::int8_t lev) {
  // Each level's shape, drawn in its original order; where walls cross, the shared cells are
  // simply written twice.
  switch (lev) {
    case 2:  // one central wall
      for (int y = 4; y <= 18; ++y) wall(con, 39, y), wall(con, 40, y);
      break;
    case 3:  // two walls
      for (int y = 4; y <= 18; ++y)
        wall(con, 15, y), wall(con, 64, y), wall(con, 14, y), wall(con, 65, y);
      break;
    case 4:  // cross
      for (int y = 4; y <= 18; ++y) wall(con, 39, y), wall(con, 40, y);
      for (int x = 15; x <= 64; ++x) wall(con, x, 11);
      break;
    case 5:  // H
      for (int y = 4; y <= 18; ++y)
        wall(con, 15, y), wall(con, 64, y), wall(con, 14, y), wall(con, 65, y);
      for (int x = 15; x <= 64; ++x) wall(con, x, 11);
      break;
    case 6:  // split box between two side walls
      for (int y = 5; y <= 15; ++y) wall(con, 39, y), wall(con, 40, y);
      for (int x = 15; x <= 64; ++x) wall(con, x, 5), wall(con, x, 16);
      for (int y = 4; y <= 17; ++y) wall(con, 9, y), wall(con, 70, y);
      break;
    case 7:  // three diagonals of single cells
      for (const int start : {6, 31, 56})
        for (int x = start, y = 3; y <= 19; ++x, ++y) wall(con, x, y);
      break;
    case 8:  // eight walls
      for (int x = 4; x < 79; x += 10)
        for (int y = 3; y <= 19; ++y) wall(con, x, y), wall(con, x + 1, y);
      break;
    case 9:  // four bars and a central wall
      for (int y = 3; y < 22; y += 5)
        for (int x = 8; x <= 71; ++x) wall(con, x, y);
      for (int y = 4; y <= 18; ++y) wall(con, 39, y), wall(con, 40, y);
      break;
    default:  // level 1: the empty playfield
      break;
  }
}

LevelStartEnd level_start(platform::Console& con, State& s) {
  con.textcolor(10);
  con.textbackground(1);
  con.clrscr();
  // The frame is plain console output with blank corners; it stops the snake only because the
  // collision test reads it back.
  for (int c = 2; c < 80; ++c) {
    con.gotoxy(c, 1);
    con.cprintf(text::kFrameEdge.c_str());
    con.gotoxy(c, 24);
    con.cprintf(text::kFrameEdge.c_str());
  }
  for (int r = 2; r < 24; ++r) {
    con.gotoxy(1, r);
    con.cprintf(text::kFrameSide.c_str());
    con.gotoxy(80, r);  // wraps the cursor to the next row, never below row 24: no scroll
    con.cprintf(text::kFrameSide.c_str());
  }
  s.krab = static_cast<std::int16_t>(2 * s.lev + 8);
  con.textcolor(15);
  con.gotoxy(6, 25);
  con.cprintf(text::kLevelField.c_str(), s.lev);
  con.gotoxy(23, 25);
  con.cprintf(text::kLivesField.c_str(), s.life);
  write_score_and_crabs(con, s);

  if (s.lev == 10) return LevelStartEnd::kVictory;

  draw_obstacles(con, s.lev);

  // The start snake: five segments on row 21, head at the right. It is never drawn: the first
  // ticks blank tail cells that are already blank, so it grows into view.
  s.dlin = 4;
  for (int n = 0; n <= 4; ++n) {
    s.mass[2 * n] = static_cast<std::uint8_t>(20 - n);
    s.mass[2 * n + 1] = 21;
  }
  s.prednap = 4;
  s.dx = 1;
  s.dy = 0;
  s.sim = 0x4D;  // as if the right arrow had been read
  s.newnap = 4;
  s.wrema = 250;  // the first crab comes in the fourth tick
  s.udli = 0;

  // The start gate: everything but the 0 of an extended key is dropped, Escape included. The
  // key's second code is dropped after the jingle, so the snake always sets off to the right.
  while (con.getch() != 0) {
  }
  cue::start_jingle(con);
  con.getch();
  return LevelStartEnd::kPlay;
}

void write_score_and_crabs(platform::Console& con, const State& s) {
  con.gotoxy(40, 25);
  con.cprintf(text::kScoreField.c_str(), s.score);
  con.gotoxy(55, 25);
  con.cprintf(text::kCrabsField.c_str(), s.krab);
}

}  // namespace game
