/*
 * Pure arithmetic on the terminal's size: halving the spare rows and columns centres either the
 * game screen or, line by line, a text notice.
 */
#include "platform/terminal/layout.h"

#include <algorithm>

#include "screen/buffer.h"

namespace platform::terminal {

Placement place_screen(int lines, int columns) {
  if (lines < screen::kRows || columns < screen::kColumns) return {};
  // A terminal of 30 lines by 101 columns has 5 rows and 21 columns to spare, so top is 2 and left
  // is 10.
  return {true, (lines - screen::kRows) / 2, (columns - screen::kColumns) / 2};
}

std::vector<NoticeLine> small_terminal_notice(int lines, int columns) {
  std::vector<std::string> text = {
      "Terminal too small",
      std::to_string(columns) + " x " + std::to_string(lines) + ", the game needs " +
          std::to_string(screen::kColumns) + " x " + std::to_string(screen::kRows),
      "Enlarge the window to go on",
      "Esc, q or Ctrl+C quits",
  };
  std::vector<NoticeLine> out;
  // Past this point both sizes are positive, so the cast of columns below cannot wrap.
  if (lines <= 0 || columns <= 0) return out;
  const int shown = std::min(static_cast<int>(text.size()), lines);
  const int first_row = (lines - shown) / 2;
  for (int i = 0; i < shown; ++i) {
    std::string& t = text[static_cast<std::size_t>(i)];
    if (static_cast<int>(t.size()) > columns) t.resize(static_cast<std::size_t>(columns));
    const int column = (columns - static_cast<int>(t.size())) / 2;
    out.push_back({first_row + i, column, std::move(t)});
  }
  return out;
}

}  // namespace platform::terminal
