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
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%06x", static_cast<unsigned>(rgb & 0xFFFFFF));
  return buf;
}

std::string seconds_text(std::uint64_t ms) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%llu.%03u", static_cast<unsigned long long>(ms / 1000),
                static_cast<unsigned>(ms % 1000));
  return buf;
}

class CastSink : public FrameSink {
 public:
  CastSink(const std::string& path, const CastHeader& header)
      : out_(path), painter_(text::xterm_256color_strings()) {
    painter_.resize(screen::kRows, screen::kColumns);
    painter_.show_cursor(false);
    std::string line = "{\"version\": 2, \"width\": " + std::to_string(screen::kColumns) +
                       ", \"height\": " + std::to_string(screen::kRows) +
                       ", \"timestamp\": " + std::to_string(header.timestamp) + ", \"title\": ";
    append_json_string(line, header.title);
    line += ", \"env\": {\"TERM\": \"xterm-256color\"}, \"theme\": " + cast_theme_json() + "}\n";
    out_.write(line);
  }
  const std::string& error() const { return out_.error(); }

  void frame(const Frame& f) override {
    if (!out_.ok() || (started_ && f.cells.bytes == shown_.bytes)) return;
    started_ = true;
    shown_ = f.cells;
    for (int row = 0; row < screen::kRows; ++row)
      for (int column = 0; column < screen::kColumns; ++column) {
        const std::uint8_t attribute = f.cells.attr_at(column, row);
        const text::PaintStyle style{
            static_cast<short>(text::terminal_colour(attribute & 15, kDepth)),
            static_cast<short>(text::terminal_colour((attribute >> 4) & 7, kDepth)), false};
        painter_.put(row, column, screen::cp866_to_unicode(f.cells.char_at(column, row)), style);
      }
    event(f.at_ms, painter_.flush());
  }

  std::string finish(std::uint64_t end_ms) override {
    if (out_.ok() && !started_) out_.fail("the run showed no screen");
    // The pen back to the terminal's normal colours, at the moment the run ends: the cast lasts
    // as long as the game's clock.
    event(end_ms, painter_.finish());
    out_.commit();
    return out_.error();
  }

 private:
  void event(std::uint64_t at_ms, const std::string& bytes) {
    if (bytes.empty() || !out_.ok()) return;
    std::string line = "[" + seconds_text(at_ms) + ", \"o\", ";
    append_json_string(line, bytes);
    line += "]\n";
    out_.write(line);
  }

  SinkFile out_;
  text::Painter painter_;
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

std::unique_ptr<FrameSink> open_cast(const std::string& path, const CastHeader& header,
                                     std::string& why) {
  return opened(std::make_unique<CastSink>(path, header), why);
}

}  // namespace replay
