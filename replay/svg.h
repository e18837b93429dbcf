// The text screen as an SVG picture: 80 x 25 cells in the VGA text-mode colours and a monospace
// font, for the README's pictures and for looking at a replay's end screen in a browser.
#pragma once

#include <string>

#include "screen/buffer.h"

namespace replay {

// One cell of the picture, in pixels. A cell is as wide as the usual monospace fonts advance
// (0.6 em), so a renderer that ignores textLength still puts nearly every glyph in its column;
// at this size the block and box-drawing glyphs fill a cell's height and the frame lines join.
constexpr int kSvgCellWidth = 12;
constexpr int kSvgCellHeight = 24;
constexpr int kSvgFontSize = 20;
constexpr int kSvgBaseline = 19;  // from the top of a cell

// The whole screen as one SVG document. Backgrounds come from attribute bits 4..6 (bit 7, the
// blink bit, is not drawn), foregrounds from bits 0..3; every character is drawn as the PC font
// draws it. Colour classes c0..c15 name the VGA palette's entries (screen/vga.h). The most common
// background fills the picture and every other run of one background in a row is one <rect>; every
// run of one foreground in a row is one <text>, trimmed of blanks at its ends and split at gaps of
// two blanks or more (a blank shows no foreground, so a single blank joins the run around it).
std::string to_svg(const screen::Buffer& cells);

}  // namespace replay
