// The handful of curses calls the terminal host makes. They live in a file of their own because
// curses declares a global `struct screen`, which clashes with our namespace screen.
#pragma once

namespace platform::terminal::curses_io {

// newterm on standard output and input, then start_color. False when curses cannot start.
bool start();
int colours();
int pairs();
void define_pair(short pair, short foreground, short background);
// Raw, no echo, Enter as CR, no keypad translation, no typeahead checks on standard input.
void set_modes();

int lines();
int columns();
void resize(int lines, int columns);

// One cell: a character of the UTF-8 locale in a colour pair, bold or not.
void put(int row, int column, char32_t glyph, short pair, bool bold);
// A row of blanks in a pair, from column 0.
void fill_row(int row, int count, short pair);
// The next refresh repaints the whole terminal.
void force_repaint();

// Where the visible cursor stands after the next refresh; hidden, it is left wherever drawing
// put it.
void place_cursor(int row, int column);
void leave_cursor();
void show_cursor(bool visible);

// One refresh: hands the terminal every change since the last.
void refresh();

// endwin: modes back, normal screen back.
void end();
// Frees what start made (after end).
void release();

}  // namespace platform::terminal::curses_io
