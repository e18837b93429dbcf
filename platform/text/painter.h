// The bytes that bring a terminal from what it shows to what it should show, cell by cell.
//
// Curses does this too, but when rows of the new frame look like rows of the old one moved up or
// down (a snake going up or down the field is just that) it sets a scroll region, scrolls and
// rewrites whole rows: five to eight times the bytes of the cells that changed, and curses has no
// switch for it. The painter writes only the cells that changed: a cursor move (the shortest of
// absolute, column only, row only, one step left, or writing over the few cells in between), the
// colours that differ from the ones set, and the character. Blanks count as alike when their
// backgrounds are, whatever their foreground. It is pure: the terminal's own strings come in, the
// bytes to write go out.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform::text {

// Terminal colour numbers (as setaf and setab take them) and boldness.
struct PaintStyle {
  short foreground = 7;
  short background = 0;
  bool bold = false;
  friend bool operator==(const PaintStyle&, const PaintStyle&) = default;
};

// The terminal's own strings for what the painter does, already without padding. Functions that
// may be missing are left empty.
struct TerminalStrings {
  std::function<std::string(int row, int column)> move;  // cup, 0-based; always there
  std::function<std::string(int column)> to_column;      // hpa
  std::function<std::string(int row)> to_row;            // vpa
  std::function<std::string(short colour)> foreground;   // setaf
  std::function<std::string(short colour)> background;   // setab
  std::function<std::string(int count)> blank_cells;     // ech: blanks count cells, cursor stays
  std::string left;                                      // cub1
  std::string normal;                                    // sgr0
  std::string default_colours;                           // op: the terminal's own colours
  std::string bold;
  std::string clear;  // clear: every cell blank, cursor home
  std::string hide_cursor;
  std::string show_cursor;
  bool erase_paints_background = false;  // bce: clear and ech blank in the background set
  // am without xenl: writing the bottom right cell scrolls the whole terminal, so it is not
  // written.
  bool last_cell_scrolls = false;
};

class Painter {
 public:
  explicit Painter(TerminalStrings strings);

  // A terminal of this size whose contents are unknown: the next flush clears and draws it all.
  void resize(int lines, int columns);
  int lines() const { return lines_; }
  int columns() const { return columns_; }

  // What a cell should show; outside the terminal, nothing. Meant for the cells that changed (the
  // terminal's Shadow finds them): the flush compares each with what the terminal shows.
  void put(int row, int column, char32_t glyph, PaintStyle style);
  // The terminal's contents are unknown (another program drew, it reflowed): the next flush
  // clears it and draws every cell.
  void repaint();

  // Where the visible cursor stands after the next flush; hidden, it is left wherever drawing
  // put it.
  void place_cursor(int row, int column);
  void leave_cursor();
  void show_cursor(bool visible);
  // The cursor was shown or hidden behind the painter's back: the next flush says which again.
  void forget_cursor() { cursor_shown_ = -1; }

  // The bytes that make the terminal show what was put since the last flush; empty when it
  // already does.
  std::string flush();
  // The bytes that leave the painter's colours for the terminal's normal attributes.
  std::string finish();

 private:
  struct Cell {
    char32_t glyph = U' ';
    PaintStyle style;
    bool known = true;  // false: the terminal may show anything here
  };
  struct Dirty {
    int first = 0;
    int last = -1;  // first > last: nothing to do in this row
  };

  static bool alike(const Cell& a, const Cell& b);
  Cell& want(int row, int column) { return want_[row * columns_ + column]; }
  Cell& shown(int row, int column) { return shown_[row * columns_ + column]; }
  void mark(int row, int column);
  void clear_terminal(std::string& out);
  void move_to(std::string& out, int row, int column);
  void set_style(std::string& out, const PaintStyle& style);
  void set_background(std::string& out, short background);
  void draw_row(std::string& out, int row);
  void write_cell(std::string& out, int row, int column);
  // Writes the blank run from column on with ech when that is cheaper; returns the cells done.
  int erase_run(std::string& out, int row, int column, int last);

  TerminalStrings strings_;
  int lines_ = 0;
  int columns_ = 0;
  std::vector<Cell> want_;
  std::vector<Cell> shown_;
  std::vector<Dirty> dirty_;
  bool clear_ = true;
  int cursor_row_ = -1;  // where the terminal's cursor is; -1: unknown
  int cursor_column_ = -1;
  bool style_known_ = false;
  PaintStyle style_;    // the attributes set in the terminal, when known
  int place_row_ = -1;  // where the visible cursor should stand; -1: anywhere
  int place_column_ = -1;
  int cursor_shown_ = -1;  // what the terminal's cursor is: 1 shown, 0 hidden, -1 unknown
  bool cursor_wanted_ = true;
};

}  // namespace platform::text
