#include "game/cues.h"
#include "game/stages.h"

namespace game {
namespace {

constexpr std::int8_t kCrabLeft = 0x11;           // ◄
constexpr std::int8_t kCrabRight = 0x10;          // ►
constexpr std::int8_t kHeadFlat = 0x3A;           // ':' after a horizontal move
constexpr std::int8_t kHeadWide = wrap_s8(0xF9);  // '∙' after a vertical move, two cells
constexpr std::int8_t kBody = wrap_s8(0xDB);      // '█'
constexpr std::int8_t kCrashMark = 0x23;          // '#'

void snake_glyph(platform::Console& con, std::int8_t glyph, int x, int y) {
  con.printchar(glyph, wrap_s8(x), wrap_s8(y), 15, 1);
}

bool empty_at(const platform::Console& con, int x, int y) {
  return con.is_empty(wrap_s8(x), wrap_s8(y));
}

bool holds(const platform::Console& con, int x, int y, std::int8_t glyph) {
  return con.inchar(wrap_s8(x), wrap_s8(y)) == glyph;
}

// Erases a crab from its tested cell and the one beside it. The second cell is not looked at:
// a lone crab half takes whatever stands next to it.
void erase_crab(platform::Console& con, int x1, int x2, int y) {
  con.printchar(0x20, wrap_s8(x1), wrap_s8(y), 1, 1);
  con.printchar(0x20, wrap_s8(x2), wrap_s8(y), 1, 1);
}

// The eat test looks next to the current head in this tick's direction, before the head moves.
// It checks where a two-cell-wide vertical head would go, not where the head really goes after a
// turn out of a rightward move: so a crab beside the path can be eaten and one in the path missed.
bool eat_test(platform::Console& con, const State& s) {
  const int gx = s.gx, gy = s.gy;
  switch (s.newnap) {
    case 1:
    case 3: {
      const int ty = s.newnap == 1 ? gy - 1 : gy + 1;
      if (holds(con, gx, ty, kCrabRight)) return erase_crab(con, gx - 1, gx, ty), true;
      if (holds(con, gx, ty, kCrabLeft)) return erase_crab(con, gx, gx + 1, ty), true;
      if (holds(con, gx + 1, ty, kCrabLeft)) return erase_crab(con, gx + 1, gx + 2, ty), true;
      return false;
    }
    case 2:
      if (holds(con, gx - 1, gy, kCrabRight)) return erase_crab(con, gx - 1, gx - 2, gy), true;
      return false;
    case 4:
      if (holds(con, gx + 1, gy, kCrabLeft)) return erase_crab(con, gx + 1, gx + 2, gy), true;
      if ((s.prednap == 1 || s.prednap == 3) && holds(con, gx + 2, gy, kCrabLeft))
        return erase_crab(con, gx + 2, gx + 3, gy), true;
      return false;
    default:
      return false;
  }
}

// Any two empty cells side by side in the playfield. The game's own draw would loop forever on a
// board without one, so the placement is skipped then, before any random number is drawn.
bool room_for_crab(const platform::Console& con) {
  for (int y = 1; y <= 22; ++y)
    for (int x = 1; x <= 77; ++x)
      if (empty_at(con, x, y) && empty_at(con, x + 1, y)) return true;
  return false;
}

void place_crab(platform::Console& con, State& s) {
  if (!room_for_crab(con)) return;
  for (;;) {
    s.x = wrap_s8(con.rand() * 79 / 32768 + 1);  // the first draw of an attempt is the column
    s.y = wrap_s8(con.rand() * 22 / 32768 + 1);
    if (empty_at(con, s.x, s.y) && empty_at(con, s.x + 1, s.y)) break;
  }
  con.printchar(kCrabLeft, s.x, s.y, 14, 1);
  con.printchar(kCrabRight, wrap_s8(s.x + 1), s.y, 14, 1);
}

enum class TickEnd { kMoved, kNextLevel, kCrash, kEscape };

TickEnd tick(platform::Console& con, State& s) {
  // At most one key per tick; without one, the last steering code is decoded again.
  if (con.kbhit()) {
    s.sim = wrap_s8(con.getch());
    if (s.sim == 0) s.sim = wrap_s8(con.getch());
  }
  // Each comparison stands alone; nothing stops a reversal.
  if (s.sim == 0x4D) s.dx = 1, s.dy = 0, s.newnap = 4;
  if (s.sim == 0x4B) s.dx = -1, s.dy = 0, s.newnap = 2;
  if (s.sim == 0x50) s.dx = 0, s.dy = 1, s.newnap = 3;
  if (s.sim == 0x48) s.dx = 0, s.dy = -1, s.newnap = 1;
  if (s.sim == 0x1B) return TickEnd::kEscape;

  const std::int8_t head_x = s.column(0);
  const std::int8_t head_y = s.row(0);
  const bool head_wide = s.wide(0);
  s.gx = head_x;
  s.gy = head_y;

  if (eat_test(con, s)) {
    cue::eat_chirp(con);
    s.wrema = static_cast<std::uint8_t>(s.timeout - 2);
    s.udli = static_cast<std::int16_t>(s.udli + s.koeff);
    s.score = static_cast<std::int16_t>(s.score + s.koeff);
    --s.krab;
    if (s.krab == 0) {
      // The last crab ends the level at once: the snake does not move in this tick.
      s.lev = wrap_s8(s.lev + 1);
      return TickEnd::kNextLevel;
    }
    con.textcolor(15);
    write_score_and_crabs(con, s);
  }

  ++s.wrema;
  if (s.wrema >= s.timeout) {
    s.wrema = 0;
    place_crab(con, s);
  }

  s.gx = wrap_s8(head_x + s.dx);
  s.gy = wrap_s8(head_y + s.dy);
  if (s.dx == 0) {
    // A vertical head is two cells wide: out of a rightward move it covers the old head's
    // column and the one the snake came from.
    if (s.prednap == 4) s.gx = wrap_s8(s.gx - 1);
    if (!empty_at(con, s.gx, s.gy)) return TickEnd::kCrash;
    if (!empty_at(con, s.gx + 1, s.gy)) return TickEnd::kCrash;
    snake_glyph(con, kHeadWide, s.gx, s.gy);
    snake_glyph(con, kHeadWide, s.gx + 1, s.gy);
  } else {
    if (s.newnap == 4 && (s.prednap == 1 || s.prednap == 3)) {
      // Turning right out of a vertical move: the old head turns to body before the collision
      // test, so even a crash in this tick shows it repainted.
      snake_glyph(con, kBody, head_x, head_y);
      snake_glyph(con, kBody, head_x + 1, head_y);
      s.gx = wrap_s8(s.gx + 1);
    }
    if (!empty_at(con, s.gx, s.gy)) return TickEnd::kCrash;
    snake_glyph(con, kHeadFlat, s.gx, s.gy);
  }

  snake_glyph(con, kBody, head_x, head_y);
  if (head_wide) snake_glyph(con, kBody, head_x + 1, head_y);

  if (s.udli == 0) {
    // The tail erasure blanks whatever stands there now, snake or not.
    const int tail_x = s.column(s.dlin), tail_y = s.row(s.dlin);
    snake_glyph(con, 0x20, tail_x, tail_y);
    if (s.wide(s.dlin)) snake_glyph(con, 0x20, tail_x + 1, tail_y);
  }
  if (s.udli > 0) {
    ++s.dlin;
    --s.udli;
  }
  for (int n = s.dlin; n >= 1; --n) {
    s.mass[2 * n] = s.mass[2 * n - 2];
    s.mass[2 * n + 1] = s.mass[2 * n - 1];
  }
  s.mass[0] = static_cast<std::uint8_t>(s.gx + (s.dx == 0 ? kWideBit : 0));
  s.mass[1] = static_cast<std::uint8_t>(s.gy);

  cue::tick_click(con);
  con.delay(static_cast<std::uint16_t>(160 - 14 * s.speed));
  s.prednap = s.newnap;
  return TickEnd::kMoved;
}

}  // namespace

PlayEnd play_loop(platform::Console& con, State& s, const TickHook& hook) {
  for (;;) {
    switch (tick(con, s)) {
      case TickEnd::kMoved:
        if (hook) hook(s, con);
        break;
      case TickEnd::kNextLevel:
        return PlayEnd::kNextLevel;
      case TickEnd::kCrash:
        return PlayEnd::kCrash;
      case TickEnd::kEscape:
        return PlayEnd::kEscape;
    }
  }
}

void crash_sequence(platform::Console& con, State& s) {
  cue::crash_crackle(con);
  // Every stored segment is marked, so start segments that were never drawn show marks too.
  for (std::int16_t n = 0; n <= s.dlin; ++n) {
    s.y = s.row(n);
    s.x = s.column(n);
    con.printchar(kCrashMark, s.x, s.y, 12, 6);
    if (s.wide(n)) con.printchar(kCrashMark, wrap_s8(s.x + 1), s.y, 12, 6);
    cue::segment_crackle(con);
  }
  con.getch();
}

}  // namespace game
