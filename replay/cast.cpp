#include "replay/cast.h"

#include <cstdio>

#include "platform/text/colours.h"
#include "platform/text/painter.h"
#include "platform/text/xterm.h"
#include "replay/sink_file.h"
#include "screen/cp866.h"

namespace replay {
namespace {

namespace text = platform::text;

constexpr auto kDepth = text::ColourDepth::kSixteen;

std::string hex_colour(std::uint32_t rgb) {
  // Room for "#", six digits and the terminating zero; the mask below keeps the value to six
  // digits.
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%06x", static_cast<unsigned>(rgb & 0xFFFFFF));
  return buf;
}

std::string seconds_text(std::uint64_t ms) {
  char buf[32];
  // The remainder is padded to three digits: 1005 ms gives 1.005, where a bare 5 would read as
  // 1.5.
  std::snprintf(buf, sizeof buf, "%llu.%03u", static_cast<unsigned long long>(ms / 1000),
                static_cast<unsigned>(ms % 1000));
  return buf;
}

class CastSink : public FileSink {
 public:
  CastSink(const std::string& path, const SinkStart& start)
      : FileSink(path), painter_(text::xterm_256color_strings()), gloss_(start.gloss) {
    // With the gloss, the row under the screen has it, as zmyrk --gloss draws it there.
    const int rows = screen::kRows + (gloss_ ? 1 : 0);
    painter_.resize(rows, screen::kColumns);
    painter_.show_cursor(false);
    std::string line = "{\"version\": 2, \"width\": " + std::to_string(screen::kColumns) +
                       ", \"height\": " + std::to_string(rows) +
                       ", \"timestamp\": " + std::to_string(start.seconds) + ", \"title\": ";
    append_json_string(line, start.title);
    line += ", \"env\": {\"TERM\": \"xterm-256color\"}, \"theme\": " + cast_theme_json() + "}\n";
    out_.write(line);
  }

 private:
  // A screen whose cells are the same as the last one's (only the cursor moved) adds nothing.
  void show(const Shown& s) override {
    const screen::Buffer& cells = s.canvas.cells();
    if (!started_ || cells.bytes != shown_.bytes) paint(s.canvas, s.from_ms);
    // The pen back to the terminal's normal colours, at the moment the run ends: the cast lasts
    // as long as the game's clock.
    if (s.last) event(s.until_ms, painter_.finish());
  }

  void paint(const Canvas& canvas, std::uint64_t at_ms) {
    started_ = true;
    shown_ = canvas.cells();
    for (int row = 0; row < screen::kRows; ++row)
      paint_row(row, std::span(shown_.bytes)
                         .subspan(static_cast<std::size_t>(row) * screen::kColumns * 2,
                                  screen::kColumns * 2));
    if (gloss_) paint_row(screen::kRows, gloss_strip(canvas.gloss()));
    event(at_ms, painter_.flush());
  }

  // A row of cells (character, attribute, ...) in the 16 colours, never bold.
  void paint_row(int row, std::span<const std::uint8_t> cells) {
    for (int column = 0; column < screen::kColumns; ++column) {
      const std::uint8_t attribute = cells[static_cast<std::size_t>(column) * 2 + 1];
      const text::PaintStyle style{
          static_cast<short>(text::terminal_colour(attribute & 15, kDepth)),
          static_cast<short>(text::terminal_colour((attribute >> 4) & 7, kDepth)), false};
      painter_.put(row, column,
                   screen::cp866_to_unicode(cells[static_cast<std::size_t>(column) * 2]), style);
    }
  }

  void event(std::uint64_t at_ms, const std::string& bytes) {
    // A flush that produced nothing leaves no line in the cast.
    if (bytes.empty() || !out_.ok()) return;
    std::string line = "[" + seconds_text(at_ms) + ", \"o\", ";
    append_json_string(line, bytes);
    line += "]\n";
    out_.write(line);
  }

  text::Painter painter_;
  bool gloss_;
  screen::Buffer shown_{};
  bool started_ = false;
};

}  // namespace

std::string cast_theme_json() {
  // The terminal colour each game colour is drawn in, turned round: which VGA colour is behind
  // each index of the theme.
  std::uint32_t by_index[16] = {};
  for (int game = 0; game < 16; ++game)
    by_index[text::terminal_colour(game, kDepth) & 15] = screen::vga::palette()[game];
  std::string palette;
  for (int i = 0; i < 16; ++i) palette += (i == 0 ? "" : ":") + hex_colour(by_index[i]);
  return "{\"fg\": \"" + hex_colour(screen::vga::palette()[7]) + "\", \"bg\": \"" +
         hex_colour(screen::vga::palette()[0]) + "\", \"palette\": \"" + palette + "\"}";
}

std::unique_ptr<FrameSink> open_cast(const std::string& path, const SinkStart& start,
                                     std::string& why) {
  return opened(std::make_unique<CastSink>(path, start), why);
}

}  // namespace replay
