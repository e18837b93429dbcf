#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/colours.h"
#include "platform/text/painter.h"

namespace {

using platform::text::Painter;
using platform::text::PaintStyle;
using platform::text::TerminalStrings;

// xterm's strings, as terminfo gives them.
TerminalStrings xterm(bool bce = true) {
  TerminalStrings t;
  t.move = [](int r, int c) {
    return "\x1b[" + std::to_string(r + 1) + ";" + std::to_string(c + 1) + "H";
  };
  t.to_column = [](int c) { return "\x1b[" + std::to_string(c + 1) + "G"; };
  t.to_row = [](int r) { return "\x1b[" + std::to_string(r + 1) + "d"; };
  t.foreground = [](short c) { return "\x1b[38;5;" + std::to_string(c) + "m"; };
  t.background = [](short c) { return "\x1b[48;5;" + std::to_string(c) + "m"; };
  t.blank_cells = [](int n) { return "\x1b[" + std::to_string(n) + "X"; };
  t.left = "\b";
  t.normal = "\x1b[m";
  t.default_colours = "\x1b[39;49m";
  t.bold = "\x1b[1m";
  t.clear = "\x1b[H\x1b[2J";
  t.hide_cursor = "\x1b[?25l";
  t.show_cursor = "\x1b[?25h";
  t.erase_paints_background = bce;
  return t;
}

// A terminal that understands exactly those strings: auto margins with the last-column wrap
// pending (xenl), or scrolling at the bottom right (am without xenl).
class Emulator {
 public:
  struct Cell {
    char32_t glyph = U'?';  // what a terminal shows before anyone drew
    PaintStyle style{99, 99, false};
  };
  Emulator(int lines, int columns, bool bce, bool xenl)
      : lines_(lines),
        columns_(columns),
        bce_(bce),
        xenl_(xenl),
        cells_(static_cast<std::size_t>(lines * columns)) {}

  void feed(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
      const auto b = static_cast<unsigned char>(bytes[i]);
      if (b == 0x1B) {
        ASSERT_LT(i + 1, bytes.size());
        ASSERT_EQ(bytes[i + 1], '[');
        std::size_t j = i + 2;
        while (j < bytes.size() && (bytes[j] < 0x40 || bytes[j] > 0x7E)) ++j;
        ASSERT_LT(j, bytes.size());
        control(std::string(bytes.substr(i + 2, j - i - 2)), bytes[j]);
        i = j + 1;
      } else if (b == '\b') {
        if (col_ > 0) --col_;
        wrap_ = false;
        ++i;
      } else {
        char32_t c = b;
        int more = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
        if (more > 0) c = b & (0x3F >> more);
        for (int k = 1; k <= more; ++k) c = (c << 6) | (bytes[i + k] & 0x3F);
        i += 1 + more;
        print(c);
      }
    }
  }
  const Cell& at(int r, int c) const { return cells_[static_cast<std::size_t>(r * columns_ + c)]; }
  int row() const { return row_; }
  int col() const { return col_; }
  bool cursor_visible() const { return cursor_visible_; }
  int scrolls() const { return scrolls_; }

 private:
  std::vector<int> numbers(const std::string& params) {
    std::vector<int> out;
    int n = 0;
    bool any = false;
    for (char ch : params) {
      if (ch == ';') {
        out.push_back(any ? n : 0);
        n = 0;
        any = false;
      } else if (ch >= '0' && ch <= '9') {
        n = n * 10 + (ch - '0');
        any = true;
      }
    }
    out.push_back(any ? n : 0);
    return out;
  }
  void blank(int r, int c) {
    cells_[static_cast<std::size_t>(r * columns_ + c)] =
        Cell{U' ', bce_ ? style_ : PaintStyle{-1, -1, false}};
  }
  void control(const std::string& params, char final_byte) {
    const std::vector<int> p = numbers(params);
    wrap_ = false;
    switch (final_byte) {
      case 'H':
        row_ = std::max(p[0], 1) - 1;
        col_ = (p.size() > 1 ? std::max(p[1], 1) : 1) - 1;
        break;
      case 'G':
        col_ = std::max(p[0], 1) - 1;
        break;
      case 'd':
        row_ = std::max(p[0], 1) - 1;
        break;
      case 'J':
        for (int r = 0; r < lines_; ++r)
          for (int c = 0; c < columns_; ++c) blank(r, c);
        break;
      case 'X':
        for (int c = col_; c < std::min(columns_, col_ + std::max(p[0], 1)); ++c) blank(row_, c);
        break;
      case 'h':
      case 'l':
        ASSERT_EQ(params, "?25");
        cursor_visible_ = final_byte == 'h';
        break;
      case 'm':
        for (std::size_t k = 0; k < p.size(); ++k) {
          if (p[k] == 0)
            style_ = PaintStyle{-1, -1, false};
          else if (p[k] == 1)
            style_.bold = true;
          else if (p[k] == 39)
            style_.foreground = -1;
          else if (p[k] == 49)
            style_.background = -1;
          else if (p[k] == 38 && k + 2 < p.size())
            style_.foreground = static_cast<short>(p[k += 2]);
          else if (p[k] == 48 && k + 2 < p.size())
            style_.background = static_cast<short>(p[k += 2]);
        }
        break;
      default:
        FAIL() << "unexpected control " << params << final_byte;
    }
  }
  void print(char32_t c) {
    if (wrap_) {
      col_ = 0;
      if (++row_ == lines_) {
        row_ = lines_ - 1;
        ++scrolls_;
      }
      wrap_ = false;
    }
    cells_[static_cast<std::size_t>(row_ * columns_ + col_)] = Cell{c, style_};
    if (col_ < columns_ - 1) {
      ++col_;
    } else if (xenl_) {
      wrap_ = true;
    } else {
      col_ = 0;
      if (++row_ == lines_) {
        row_ = lines_ - 1;
        ++scrolls_;
      }
    }
  }

  int lines_, columns_;
  bool bce_, xenl_;
  std::vector<Cell> cells_;
  int row_ = 0, col_ = 0;
  bool wrap_ = false;
  bool cursor_visible_ = true;
  PaintStyle style_{-1, -1, false};
  int scrolls_ = 0;
};

bool looks_alike(const Emulator::Cell& shown, char32_t glyph, PaintStyle style) {
  if (shown.glyph != glyph || shown.style.background != style.background) return false;
  return glyph == U' ' ||
         (shown.style.foreground == style.foreground && shown.style.bold == style.bold);
}

constexpr PaintStyle kBlack{16, 16, false};
constexpr PaintStyle kField{83, 19, false};
constexpr PaintStyle kSnake{231, 19, false};

// The playfield of a level: black around, a blue field inside a frame, as the game draws it.
void draw_field(Painter& p) {
  for (int r = 0; r < p.lines(); ++r)
    for (int c = 0; c < p.columns(); ++c) p.put(r, c, U' ', kBlack);
  for (int r = 0; r < 25; ++r)
    for (int c = 0; c < 80; ++c) {
      const bool side = (c == 0 || c == 79) && r > 0 && r < 23;
      const bool edge = (r == 0 || r == 23) && c > 0 && c < 79;
      p.put(r, c, side ? U'║' : edge ? U'═' : U' ', kField);
    }
}

TEST(TerminalPainter, TicksCostOnlyTheirCellsWhereverTheSnakeGoes) {
  Painter p(xterm());
  p.resize(25, 80);
  draw_field(p);
  p.show_cursor(false);
  Emulator term(25, 80, true, true);
  term.feed(p.flush());
  // A snake of rows that look alike, going up: curses took each of these ticks for a scroll.
  const auto tick = [&](int head_row, int tail_row) {
    p.put(head_row, 40, U'█', kSnake);
    p.put(head_row, 41, U'█', kSnake);
    p.put(head_row + 1, 40, U'∙', kSnake);
    p.put(head_row + 1, 41, U'∙', kSnake);
    p.put(tail_row, 40, U' ', kField);
    p.put(tail_row, 41, U' ', kField);
    return p.flush();
  };
  for (int r = 20; r > 10; --r) p.put(r, 40, U'∙', kSnake), p.put(r, 41, U'∙', kSnake);
  term.feed(p.flush());
  std::size_t most = 0;
  for (int head = 10; head > 2; --head) {
    const std::string bytes = tick(head - 1, head + 10);
    term.feed(bytes);
    most = std::max(most, bytes.size());
  }
  EXPECT_LE(most, 60u);
  // The colours are already the snake's, and blank needs only the field's background.
  EXPECT_EQ(tick(1, 12), "\x1b[2;41H██\x1b[3;41H∙∙\x1b[13;41H  ");
}

TEST(TerminalPainter, BlanksAreAlikeWhateverTheirForeground) {
  Painter p(xterm());
  p.resize(3, 10);
  for (int c = 0; c < 10; ++c) p.put(1, c, U' ', kField);
  p.flush();
  for (int c = 0; c < 10; ++c) p.put(1, c, U' ', kSnake);
  EXPECT_EQ(p.flush(), "");
  p.put(1, 4, U' ', kBlack);
  EXPECT_NE(p.flush(), "");
}

TEST(TerminalPainter, CursorIsPlacedShownAndHiddenOnlyWhenItChanges) {
  Painter p(xterm());
  p.resize(5, 10);
  p.place_cursor(2, 3);
  const std::string first = p.flush();
  EXPECT_EQ(first.substr(first.size() - 12), "\x1b[3;4H\x1b[?25h");
  EXPECT_EQ(p.flush(), "");
  p.show_cursor(false);
  EXPECT_EQ(p.flush(), "\x1b[?25l");
  p.leave_cursor();
  p.put(0, 0, U'x', kField);
  EXPECT_EQ(p.flush(), "\x1b[1;1H\x1b[38;5;83m\x1b[48;5;19mx");
  p.put(0, 1, U'y', kSnake);
  EXPECT_EQ(p.flush(), "\x1b[38;5;231my");  // the cursor is there already, the background set
}

// Random frames on every kind of terminal the painter knows: what the terminal shows afterwards
// is what was put, cell for cell, and it never scrolls.
TEST(TerminalPainter, TerminalShowsEveryFrameExactly) {
  struct Kind {
    const char* what;
    bool bce, xenl, hpa_vpa, ech;
  };
  const Kind kinds[] = {
      {"xterm", true, true, true, true},
      {"no background erase", false, true, true, true},
      {"am without xenl", true, false, true, true},
      {"cup only", false, true, false, false},
  };
  const char32_t glyphs[] = {U' ', U'█', U'∙', U'a', U'Ж', U'◄'};
  const PaintStyle styles[] = {kBlack, kField, kSnake, {7, 0, true}, {3, 4, true}, {3, 4, false}};
  for (const Kind& kind : kinds) {
    TerminalStrings strings = xterm(kind.bce);
    strings.last_cell_scrolls = !kind.xenl;
    if (!kind.hpa_vpa) strings.to_column = nullptr, strings.to_row = nullptr;
    if (!kind.ech) strings.blank_cells = nullptr;
    Painter p(strings);
    constexpr int kLines = 12, kColumns = 20;
    p.resize(kLines, kColumns);
    Emulator term(kLines, kColumns, kind.bce, kind.xenl);
    std::vector<std::pair<char32_t, PaintStyle>> want(kLines * kColumns, {U' ', PaintStyle{}});
    std::mt19937 rng(866);
    for (int frame = 0; frame < 300; ++frame) {
      const int puts = frame % 7 == 0 ? 240 : static_cast<int>(rng() % 12);
      for (int i = 0; i < puts; ++i) {
        const int r = static_cast<int>(rng() % kLines), c = static_cast<int>(rng() % kColumns);
        // Runs of blanks now and then, for the erase.
        const int run = rng() % 5 == 0 ? static_cast<int>(rng() % 12) : 1;
        const char32_t g = glyphs[rng() % std::size(glyphs)];
        const PaintStyle s = styles[rng() % std::size(styles)];
        for (int k = 0; k < run && c + k < kColumns; ++k) {
          p.put(r, c + k, run > 1 ? U' ' : g, s);
          want[static_cast<std::size_t>(r * kColumns + c + k)] = {run > 1 ? U' ' : g, s};
        }
      }
      if (frame % 50 == 49) p.repaint();
      const bool visible = rng() % 3 != 0;
      const int cr = static_cast<int>(rng() % kLines), cc = static_cast<int>(rng() % kColumns);
      p.show_cursor(visible);
      if (visible)
        p.place_cursor(cr, cc);
      else
        p.leave_cursor();
      term.feed(p.flush());
      ASSERT_FALSE(HasFatalFailure()) << kind.what;
      for (int r = 0; r < kLines; ++r)
        for (int c = 0; c < kColumns; ++c) {
          if (!kind.xenl && r == kLines - 1 && c == kColumns - 1) continue;  // never written
          const auto& [g, s] = want[static_cast<std::size_t>(r * kColumns + c)];
          ASSERT_TRUE(looks_alike(term.at(r, c), g, s))
              << kind.what << ", frame " << frame << ", cell " << r << "," << c;
        }
      ASSERT_EQ(term.cursor_visible(), visible) << kind.what;
      if (visible) {
        ASSERT_EQ(term.row(), cr) << kind.what << ", frame " << frame;
        ASSERT_EQ(term.col(), cc) << kind.what << ", frame " << frame;
      }
      ASSERT_EQ(term.scrolls(), 0) << kind.what;
    }
  }
}

// The game's attributes through the colour depth a terminal's colour count gives (the pairs it
// reports do not count) to the colours the terminal shows: the frame's light green on blue.
TEST(TerminalPainter, TheGamesColoursAtTheDepthOfTheTerminalsColours) {
  using platform::text::choose_depth;
  struct Case {
    int colours;
    PaintStyle shown;
  };
  const Case cases[] = {
      {256, {83, 19, false}},  // fixed entries of the 256
      {16, {10, 4, false}},    // the bright green of the 16
      {8, {2, 4, true}},       // green, bold
  };
  for (const Case& c : cases) {
    const auto depth = choose_depth(c.colours);
    ASSERT_TRUE(depth) << c.colours;
    Painter p(xterm());
    p.resize(1, 2);
    p.put(0, 0, U'═', platform::text::style_for(0x1A, *depth));
    p.put(0, 1, U' ', platform::text::style_for(0x1A, *depth));
    Emulator term(1, 2, true, true);
    term.feed(p.flush());
    EXPECT_EQ(term.at(0, 0).glyph, U'═') << c.colours;
    EXPECT_EQ(term.at(0, 0).style, c.shown) << c.colours;
  }
}

}  // namespace
