// The English gloss: what the texts on the screen say, for a player who reads no Russian. Read
// from the cells themselves, so it follows any screen of any front end, live or replayed, and
// never touches what the game draws or what a recording holds.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "screen/buffer.h"

namespace replay {

// Each text the game shows (code page 866, as game/texts.h has it; a number it prints stands as
// its %d) and its gloss (ASCII; %d: the number read from the screen).
struct GlossEntry {
  std::string_view shown;
  std::string_view english;
};

// The whole table, in no particular order.
std::span<const GlossEntry> gloss_table();

// The glosses of the texts on the screen now, in the screen's order (row by row, left to right),
// with two blanks between them; "" when it shows none. A crash's marks have a gloss of their own.
std::string gloss(const screen::Buffer& cells);

// The texts on the screen now as words, in the screen's order: as the screen shows them (UTF-8,
// a box's sides left out, ". " between them) and their glosses (as gloss gives them).
struct ScreenWords {
  std::string said;
  std::string gloss;
};
ScreenWords words(const screen::Buffer& cells);

// Whether the screen is the last level's (9): the next screen is the victory, which flashes.
bool flashes_next(const screen::Buffer& cells);

// Whether the screen is the game's question for a digit (the difficulty, then the speed): the
// game waits for one there.
bool asks_for_digit(const screen::Buffer& cells);

}  // namespace replay
