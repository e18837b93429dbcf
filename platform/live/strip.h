// The strip: lines of text under the 80 x 25 screen that are not the game's screen. Nothing of it
// is ever in the cell buffer, a recording or a screen line; it only helps the player read and
// steer (a demo's player bar, a pad's digit picker, the English gloss).
//
// Each line has a place in a fixed order, top to bottom; a display with fewer rows under the
// screen than lines with text shows the first ones in that order (so with one row: the player
// bar, else the digit picker, else the gloss). A line without text takes no row. The cells are
// the screen's own (code page 866 byte, attribute byte), so every front end draws them as it
// draws the screen: the terminal's rows under it, the window's VGA font scaled with the picture.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"
#include "platform/live/parts.h"
#include "screen/buffer.h"

namespace platform::live {

enum class StripLine : std::uint8_t { kPlayer, kPicker, kGloss };
inline constexpr int kStripLines = 3;

// Grey on black: readable, and quieter than anything the game draws in white.
inline constexpr std::uint8_t kStripDim = 0x08;

// One row of cells, as the screen's rows are: character, attribute, character, ...
using StripRow = std::array<std::uint8_t, std::size_t{screen::kColumns} * 2>;

class Strip {
 public:
  // The text of a line (code page 866 bytes; ASCII is the same), centred, cut to 80 columns.
  // Empty text: the line goes away.
  void set(StripLine line, std::string_view text, std::uint8_t attribute = kStripDim);
  void clear(StripLine line) { set(line, {}); }
  const std::string& text(StripLine line) const { return lines_[index(line)].text; }

  // A line this run will use at times: a display that sizes itself at the start (the window)
  // keeps a row for each.
  void reserve(StripLine line) { reserved_[index(line)] = true; }
  int reserved() const;

  // The rows to show in `rows` rows under the screen: each line with text in order, as many as
  // fit, then blank rows to fill them.
  std::vector<StripRow> layout(int rows) const;
  // How many lines have text and would not fit in `rows` rows.
  int cut_at(int rows) const;
  // Whether the line has text and is shown in `rows` rows.
  bool shown_at(StripLine line, int rows) const;

  // Counts every change of what the strip shows: a display compares it with the one it drew.
  std::uint64_t version() const { return version_; }

 private:
  struct Line {
    std::string text;
    std::uint8_t attribute = kStripDim;
  };
  static std::size_t index(StripLine line) { return static_cast<std::size_t>(line); }

  std::array<Line, kStripLines> lines_{};
  std::array<bool, kStripLines> reserved_{};
  std::uint64_t version_ = 0;
};

// A display that keeps one line of the strip to the screen it shows: before each present of a
// screen that differs from the last, the line's text becomes `text_of` the cells (the gloss of
// what the screen says, say); then the display presents as it would have.
class StripFollowsScreen final : public Display {
 public:
  using TextOf = std::string (*)(const screen::Buffer&);
  StripFollowsScreen(Display& display, Strip& strip, StripLine line, TextOf text_of)
      : display_(display), strip_(strip), line_(line), text_of_(text_of) {}
  void present(const ScreenView& view) override;
  bool held() override { return display_.held(); }
  void wait_while_held() override { display_.wait_while_held(); }
  void strip_changed() override { display_.strip_changed(); }
  void player_keys(bool on) override { display_.player_keys(on); }

 private:
  Display& display_;
  Strip& strip_;
  StripLine line_;
  TextOf text_of_;
  bool seen_ = false;
  screen::Buffer last_{};
};

// A row with `text` centred (an odd spare column goes to the right), cut to 80 columns.
StripRow strip_row(std::string_view text, std::uint8_t attribute);
// A row of black blanks.
StripRow blank_strip_row();

}  // namespace platform::live
