// Where the 80 x 25 screen sits in a terminal of any size, and what a terminal too small for it
// shows instead.
#pragma once

#include <string>
#include <vector>

namespace platform::terminal {

struct Placement {
  bool fits = false;  // false: the terminal is smaller than 80 x 25 and the game must wait
  int top = 0;        // terminal row of the screen's row 0
  int left = 0;       // terminal column of the screen's column 0
  friend bool operator==(const Placement&, const Placement&) = default;
};

// Centres the screen; an odd spare row or column goes below or to the right.
Placement place_screen(int lines, int columns);

struct NoticeLine {
  int row = 0;
  int column = 0;
  std::string text;  // ASCII only, already cut to the terminal's width
  friend bool operator==(const NoticeLine&, const NoticeLine&) = default;
};

// The notice shown while the terminal is too small: what is wrong, what to do, how to quit;
// centred, cut to fit, as many of its lines as there are rows.
std::vector<NoticeLine> small_terminal_notice(int lines, int columns);

}  // namespace platform::terminal
