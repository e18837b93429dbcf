#include "test_support/invariants.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <sstream>

#include "test_support/glyphs.h"

namespace test_support::invariants {
namespace {

using glyphs::kBlank, glyphs::kBody, glyphs::kHeadFlat, glyphs::kHeadWide, glyphs::kCrabLeft,
    glyphs::kCrabRight, glyphs::kFrameEdge, glyphs::kFrameSide;
using model::Cell, model::kFirstColumn, model::kLastColumn, model::kFirstRow, model::kLastRow,
    model::kTimeout, model::vertical;

// The largest quota, 26 crabs on level 9, at difficulty 9: 4 + 9 * 25.
constexpr int kMaxDlin = 229;

// The start snake: five narrow segments on row 21, head at column 20, never drawn.
constexpr int kStartRow = 21;
constexpr int kStartHead = 20;
// The first four ticks shift the start segments out of the store: growth can begin in tick 5 at
// the earliest, since the first crab is placed in tick 4 after that tick's eat test.
constexpr int kStartTicks = 4;

template <typename... Args>
std::optional<std::string> violation(const Args&... args) {
  std::ostringstream out;
  (out << ... << args);
  return out.str();
}

using Segment = model::Place;

Segment segment(const game::State& s, int n) {
  return {s.column(n), s.row(n), s.wide(n)};
}

std::string describe(const Segment& g) {
  return "(" + std::to_string(g.column) + ", " + std::to_string(g.row) + ")" +
         (g.wide ? " wide" : "");
}

int quota(const game::State& s) {
  return 2 * s.lev + 8;
}
bool snake_glyph(std::uint8_t ch) {
  return ch == kBody || ch == kHeadFlat || ch == kHeadWide;
}
std::size_t index(int x, int y) {
  return static_cast<std::size_t>(y * screen::kColumns + x);
}

struct Step {
  int dx = 0;
  int dy = 0;
};
// Column and row step of each direction code, 1 up, 2 left, 3 down, 4 right.
constexpr std::array<Step, 5> kSteps = {{{0, 0}, {0, -1}, {-1, 0}, {0, 1}, {1, 0}}};

// Where a head at `older` can be after one move: a vertical move keeps the wide pair's columns,
// or out of a narrow head takes its column and the one it came from; a horizontal move leaves a
// wide pair on either side of it.
bool one_move_apart(const Segment& newer, const Segment& older) {
  if (newer.wide) {
    if (newer.row != older.row - 1 && newer.row != older.row + 1) return false;
    return newer.column == older.column || (!older.wide && newer.column == older.column - 1);
  }
  if (newer.row != older.row) return false;
  if (older.wide) return newer.column == older.column + 2 || newer.column == older.column - 1;
  return newer.column == older.column + 1 || newer.column == older.column - 1;
}

// What each cell of the screen belongs to: nothing, the body, or the head.
enum Cover : std::uint8_t { kNone, kBodyCell, kHeadCell };
struct CoverMap {
  std::uint8_t cells[screen::kColumns * screen::kRows];
};

// Segments lie inside the frame when this is called, so every covered cell is on the screen.
void cover(const game::State& s, CoverMap& map) {
  std::memset(map.cells, kNone, sizeof map.cells);
  const std::uint8_t* mass = s.mass.data();
  for (int n = s.dlin; n >= 1; --n) {
    const std::size_t i = index(mass[2 * n] & ~game::kWideBit, mass[2 * n + 1]);
    map.cells[i] = kBodyCell;
    if (mass[2 * n] & game::kWideBit) map.cells[i + 1] = kBodyCell;
  }
  const std::size_t i = index(mass[0] & ~game::kWideBit, mass[1]);
  map.cells[i] = kHeadCell;
  if (mass[0] & game::kWideBit) map.cells[i + 1] = kHeadCell;
}

// The first segment covering a cell, for the messages.
int segment_at(const game::State& s, int x, int y) {
  for (int n = 0; n <= s.dlin; ++n) {
    const Segment g = segment(s, n);
    if (g.row == y && (g.column == x || (g.wide && g.column + 1 == x))) return n;
  }
  return -1;
}

std::string hex(std::uint8_t b) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  return std::string("0x") + kHex[b >> 4] + kHex[b & 15];
}

std::optional<std::string> check_frame(const screen::Buffer& b) {
  const std::uint8_t* chars = b.bytes.data();
  const auto at = [&](int x, int y) { return chars[2 * index(x, y)]; };
  for (int x = kFirstColumn; x <= kLastColumn; ++x)
    for (const int y : {kFirstRow - 1, kLastRow + 1})
      if (at(x, y) != kFrameEdge)
        return violation("frame cell (", x, ", ", y, ") shows ", hex(at(x, y)));
  for (int y = kFirstRow; y <= kLastRow; ++y)
    for (const int x : {kFirstColumn - 1, kLastColumn + 1})
      if (at(x, y) != kFrameSide)
        return violation("frame cell (", x, ", ", y, ") shows ", hex(at(x, y)));
  for (const int y : {0, 23})
    for (const int x : {0, 79})
      if (at(x, y) != kBlank)
        return violation("frame corner (", x, ", ", y, ") shows ", hex(at(x, y)));
  return std::nullopt;
}

// Every cell the next tick can read or write, whichever way it goes: the eat test's cells and
// the two it erases on a match, the new head's cells. The old game indexed video memory with
// these, so they must lie on the screen; inchar and printchar here would silently drop the
// access instead, so it is worked out from the head and the screen rather than caught there.
std::optional<std::string> check_next_tick_cells(const game::State& s, const screen::Buffer& b) {
  const Segment head = segment(s, 0);
  for (int nap = 1; nap <= 4; ++nap) {
    const model::EatTest eat = model::eat_test(b, head, nap, s.prednap);
    std::array<Cell, 7> cells{};
    std::size_t n = 0;
    for (int r = 0; r < eat.reads; ++r) cells[n++] = eat.read[static_cast<std::size_t>(r)];
    if (eat.ate) cells[n++] = eat.erased[0], cells[n++] = eat.erased[1];
    const Segment to = model::next_head(head, nap, s.prednap);
    cells[n++] = {to.column, to.row};
    if (to.wide) cells[n++] = {to.column + 1, to.row};
    for (std::size_t k = 0; k < n; ++k)
      if (!screen::Buffer::on_screen(cells[k].x, cells[k].y))
        return violation("a move in direction ", nap, " from the head ", describe(head),
                         " would touch cell (", cells[k].x, ", ", cells[k].y, ") off the screen");
  }
  return std::nullopt;
}

// The snake's own checks, without its screen.
std::optional<std::string> check_snake(const game::State& s) {
  const int lev = s.lev, koeff = s.koeff, newnap = s.newnap, prednap = s.prednap;
  if (lev < 1 || lev > 9) return violation("level ", lev, " outside 1..9 in play");
  if (s.life < 0 || s.life > 3) return violation("life ", s.life, " outside 0..3 in play");
  if (koeff < 1 || koeff > 9) return violation("difficulty ", koeff, " outside 1..9");
  if (s.speed < 1 || s.speed > 9) return violation("speed ", s.speed, " outside 1..9");
  if (s.krab < 1 || s.krab > quota(s))
    return violation("krab ", s.krab, " outside 1..", quota(s), " on level ", lev);
  if (s.udli < 0) return violation("udli ", s.udli, " is negative");
  if (s.dlin < 4 || s.dlin > kMaxDlin) return violation("dlin ", s.dlin, " outside 4..229");
  const int eaten = quota(s) - s.krab;
  if (s.dlin - 4 + s.udli != koeff * eaten)
    return violation("dlin ", s.dlin, " and udli ", s.udli, " do not add up to ", eaten,
                     " crabs of growth ", koeff);
  if (s.timeout != kTimeout) return violation("the crab timer period is ", int{s.timeout});
  if (s.wrema >= s.timeout) return violation("the crab timer stands at ", int{s.wrema});
  if (newnap < 1 || newnap > 4) return violation("newnap ", newnap, " is no direction");
  if (prednap != newnap) return violation("prednap ", prednap, " is not newnap ", newnap);
  const Step step = kSteps[static_cast<std::size_t>(newnap)];
  if (s.dx != step.dx || s.dy != step.dy)
    return violation("dx, dy = ", int{s.dx}, ", ", int{s.dy}, " do not go with newnap ", newnap);

  for (int n = 0; n <= s.dlin; ++n) {
    if (s.mass[static_cast<std::size_t>(2 * n + 1)] & game::kWideBit)
      return violation("the row byte of segment ", n, " has bit 7 set");
    const Segment g = segment(s, n);
    if (!model::in_field(g))
      return violation("segment ", n, " at ", describe(g), " is outside the frame");
  }
  if (s.wide(0) != vertical(prednap))
    return violation("the head is ", s.wide(0) ? "wide" : "narrow", " after a move in direction ",
                     prednap);
  for (int n = 0; n < s.dlin; ++n)
    if (!one_move_apart(segment(s, n), segment(s, n + 1)))
      return violation("segment ", n, " at ", describe(segment(s, n)), " is not one move from ",
                       "segment ", n + 1, " at ", describe(segment(s, n + 1)));
  return std::nullopt;
}

// Whether row y of two screens holds the same bytes, compared a word at a time (the fuzzer's
// sanitizers would intercept memcmp).
bool same_row(const std::uint8_t* a, const std::uint8_t* b, int y) {
  const std::size_t row = 2 * index(0, y);
  for (std::size_t k = 0; k < 2 * screen::kColumns; k += 8) {
    std::uint64_t wa = 0, wb = 0;
    std::memcpy(&wa, a + row + k, 8);
    std::memcpy(&wb, b + row + k, 8);
    if (wa != wb) return false;
  }
  return true;
}

// The screen against the store, cell by cell over the playfield: a cell of no segment never
// shows a snake glyph; a cell of the head shows the head glyph, any other stored cell the body
// glyph. Where it does not, the cell is a gap: it must be one that `allowed` explains (when
// given), and it can only show a blank or a crab half. Gaps go to `gaps`.
// Given the screen after the previous tick (`before`, every cell of it checked) and the state
// then (`was`), only the cells that can have changed are looked at: the cells of both stores and
// the cells whose character differs.
std::optional<std::string> check_cells(const game::State& s, const screen::Buffer& b,
                                       const CellSet* allowed, CellSet* gaps,
                                       const screen::Buffer* before = nullptr,
                                       const game::State* was = nullptr) {
  CoverMap map;
  cover(s, map);
  const std::uint8_t* chars = b.bytes.data();  // character bytes at even offsets
  const std::uint8_t head = s.wide(0) ? kHeadWide : kHeadFlat;
  std::optional<std::string> v;
  const auto look = [&](int x, int y) {
    const std::size_t i = index(x, y);
    const std::uint8_t ch = chars[2 * i];
    if (map.cells[i] == kNone) {
      if (snake_glyph(ch))
        v = violation("cell (", x, ", ", y, ") shows the snake glyph ", hex(ch),
                      " but no segment is stored there");
      return !v;
    }
    const std::uint8_t want = map.cells[i] == kHeadCell ? head : kBody;
    if (ch == want) return true;
    const int n = segment_at(s, x, y);
    if (ch != kBlank && ch != kCrabLeft && ch != kCrabRight)
      v = violation("cell (", x, ", ", y, ") of segment ", n, " shows ", hex(ch), " instead of ",
                    hex(want));
    else if (allowed && !allowed->test(i))
      v = violation("cell (", x, ", ", y, ") of segment ", n, " shows ", hex(ch), " instead of ",
                    hex(want), ", and no erasure of the snake's tail or of a crab explains it");
    else if (gaps)
      gaps->set(i);
    return !v;
  };
  const auto look_at_store = [&](const game::State& store) {
    const std::uint8_t* mass = store.mass.data();
    for (int n = 0; n <= store.dlin; ++n) {
      const int x = mass[2 * n] & ~game::kWideBit, y = mass[2 * n + 1];
      if (!look(x, y) || ((mass[2 * n] & game::kWideBit) && !look(x + 1, y))) return false;
    }
    return true;
  };

  if (!before) {
    for (int y = kFirstRow; y <= kLastRow; ++y)
      for (int x = kFirstColumn; x <= kLastColumn; ++x)
        if (!look(x, y)) return v;
    return std::nullopt;
  }
  const std::uint8_t* old = before->bytes.data();
  for (int y = kFirstRow; y <= kLastRow; ++y) {
    if (same_row(chars, old, y)) continue;
    for (int x = kFirstColumn; x <= kLastColumn; ++x)
      if (chars[2 * index(x, y)] != old[2 * index(x, y)] && !look(x, y)) return v;
  }
  if (!look_at_store(s) || !look_at_store(*was)) return v;
  return std::nullopt;
}

// The state before the first tick of an attempt, as the level start leaves it.
game::State start_of_attempt(const game::State& now) {
  game::State s = now;
  for (int n = 0; n <= 4; ++n) {
    s.mass[static_cast<std::size_t>(2 * n)] = static_cast<std::uint8_t>(kStartHead - n);
    s.mass[static_cast<std::size_t>(2 * n + 1)] = kStartRow;
  }
  s.dlin = 4;
  s.udli = 0;
  s.prednap = s.newnap = 4;
  s.dx = 1;
  s.dy = 0;
  s.sim = 0x4D;
  s.wrema = 250;
  s.krab = static_cast<std::int16_t>(quota(now));
  return s;
}

}  // namespace

std::optional<std::string> check_state(const game::State& s, const platform::Console& con) {
  if (auto v = check_snake(s)) return v;
  if (auto v = check_frame(con.cells())) return v;
  if (auto v = check_next_tick_cells(s, con.cells())) return v;
  return check_cells(s, con.cells(), nullptr, nullptr);
}

std::optional<std::string> Checker::check(const game::State& s, const platform::Console& con) {
  // Every attempt changes one of these: a cleared level raises lev, a crash lowers life, and a
  // new game follows a game over at life 0 with life 3 (every attempt has a first tick: nothing
  // stands where the start snake's first move can go, so it never crashes at once).
  if (!started_ || s.lev != prev_.lev || s.life != prev_.life || s.score < prev_.score) {
    started_ = true;
    tick_ = 0;
    prev_ = start_of_attempt(s);
    have_prev_screen_ = false;
    gaps_.reset();
  }
  ++tick_;
  ++checked_;
  auto v = check_tick(s, con);
  prev_ = s;
  prev_screen_ = con.cells();
  prev_random_ = con.rand_state();
  have_prev_screen_ = true;
  if (v) return "tick " + std::to_string(tick_) + " of level " + std::to_string(s.lev) + ": " + *v;
  return std::nullopt;
}

std::optional<std::string> Checker::check_tick(const game::State& s, const platform::Console& con) {
  if (auto v = check_snake(s)) return v;
  if (auto v = check_frame(con.cells())) return v;
  if (auto v = check_next_tick_cells(s, con.cells())) return v;

  const game::State& p = prev_;
  if (s.koeff != p.koeff || s.speed != p.speed) return violation("the settings changed in play");

  // Eating: one crab at most, and exactly when the eat test of this tick finds one on the
  // screen the previous tick left.
  const bool ate = s.krab == p.krab - 1;
  if (!ate && s.krab != p.krab)
    return violation("krab went from ", p.krab, " to ", s.krab, " in one tick");
  if (s.score != p.score + (ate ? s.koeff : 0))
    return violation("the score went from ", p.score, " to ", s.score,
                     ate ? " for one crab" : " without a crab");
  const Segment old_head = segment(p, 0);
  model::EatTest eat;
  if (have_prev_screen_) {
    eat = model::eat_test(prev_screen_, old_head, s.newnap, p.prednap);
    if (eat.ate != ate)
      return violation(ate ? "a crab was counted, but the eat test finds none next to "
                           : "the eat test finds a crab next to ",
                       "the old head ", describe(old_head), ate ? "" : ", but none was counted");
  } else if (ate) {
    return violation("a crab was eaten before the first was placed");
  }

  // Growth: the tail stays while growth is pending, counting it down one segment per tick.
  const int pending = p.udli + (ate ? s.koeff : 0);
  const bool grew = pending > 0;
  if (s.dlin != p.dlin + (grew ? 1 : 0) || s.udli != pending - (grew ? 1 : 0))
    return violation("dlin ", p.dlin, " -> ", s.dlin, " and udli ", p.udli, " -> ", s.udli,
                     ate ? " in a tick that ate" : " in a tick without a crab");

  // The crab timer: an eat sets it just short of a placement.
  int timer = (ate ? s.timeout - 2 : p.wrema) + 1;
  if (timer >= s.timeout) timer = 0;
  if (s.wrema != timer)
    return violation("the crab timer went from ", int{p.wrema}, " to ", int{s.wrema});

  // The store: every segment moved one place down, and the new head is one move from the old.
  for (int n = 1; n <= s.dlin; ++n)
    if (s.mass[static_cast<std::size_t>(2 * n)] != p.mass[static_cast<std::size_t>(2 * n - 2)] ||
        s.mass[static_cast<std::size_t>(2 * n + 1)] != p.mass[static_cast<std::size_t>(2 * n - 1)])
      return violation("segment ", n, " at ", describe(segment(s, n)), " is not the old segment ",
                       n - 1, " at ", describe(segment(p, n - 1)));
  const Segment head = segment(s, 0), want = model::next_head(old_head, s.newnap, p.prednap);
  if (head.column != want.column || head.row != want.row || head.wide != want.wide)
    return violation("the head went from ", describe(old_head), " to ", describe(head),
                     " in direction ", int{s.newnap}, " after ", int{p.prednap}, ", not to ",
                     describe(want));

  // The generator: the eat chirp draws one number a note, and an expired timer places a crab on
  // the screen as the eat test left it, drawing until it finds two empty cells side by side. The
  // new crab shows where it landed unless the old head turned to body over a blank cell of its
  // own or the tail erasure blanked the cell again.
  if (have_prev_screen_) {
    model::Random random{prev_random_};
    if (ate) random.skip(model::kChirpDraws);
    std::optional<Cell> crab;
    if (timer == 0) {
      const auto before = model::chars_of(prev_screen_);
      crab = model::place_crab(
          [&](int x, int y) { return eat.erases(x, y) ? kBlank : before(x, y); }, random);
    }
    if (con.rand_state() != random.state)
      return violation("the generator stands at ", con.rand_state(), ", not at ", random.state,
                       " after the ", random.draws, " numbers the model draws in this tick");
    if (crab) {
      if (s.x != crab->x || s.y != crab->y)
        return violation("the new crab was placed at (", int{s.x}, ", ", int{s.y}, "), not at (",
                         crab->x, ", ", crab->y, ")");
      const Segment tail = segment(p, p.dlin);
      const auto covers = [](const Segment& g, int x, int y) {
        return g.row == y && (g.column == x || (g.wide && g.column + 1 == x));
      };
      for (int c = 0; c < 2; ++c) {
        const int x = crab->x + c, y = crab->y;
        if (covers(old_head, x, y) || (!grew && covers(tail, x, y))) continue;
        const std::uint8_t want_crab = c == 0 ? kCrabLeft : kCrabRight;
        if (con.cells().char_at(x, y) != want_crab)
          return violation("cell (", x, ", ", y, ") of the new crab shows ",
                           hex(con.cells().char_at(x, y)), " instead of ", hex(want_crab));
      }
    }
  }

  // The snake leaves gaps in itself only where something blanked a cell that another segment
  // still covers, and nothing but a head draws a snake glyph again:
  // - a gap of the previous tick that no head has entered since (a crab may be placed there);
  // - the cells of this tick's tail erasure: the erased tail shared them with a segment still
  //   stored (a snake that ran back over its own start cells, or a reversal onto a blank);
  // - the two cells a crab was erased from this tick: the second is not looked at, so after a
  //   crab half lost its partner it may be a cell of the snake;
  // - in the first four ticks, the start snake's cells, which nothing has drawn.
  CellSet allowed = gaps_;
  const auto allow = [&](int x, int y) {
    if (screen::Buffer::on_screen(x, y)) allowed.set(index(x, y));
  };
  if (!grew) {
    const Segment tail = segment(p, p.dlin);
    allow(tail.column, tail.row);
    if (tail.wide) allow(tail.column + 1, tail.row);
  }
  if (ate)
    for (const Cell& c : eat.erased) allow(c.x, c.y);
  if (tick_ <= kStartTicks)
    for (int x = kStartHead - 4; x <= kStartHead; ++x) allow(x, kStartRow);

  CellSet gaps;
  if (auto v = check_cells(s, con.cells(), &allowed, &gaps,
                           have_prev_screen_ ? &prev_screen_ : nullptr, &p))
    return v;
  gaps_ = gaps;
  gap_cells_ += static_cast<long long>(gaps.count());
  return std::nullopt;
}

}  // namespace test_support::invariants
