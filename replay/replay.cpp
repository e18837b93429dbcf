#include "replay/replay.h"

#include <cstdio>

#include "game/game.h"
#include "platform/live/run_outcome.h"
#include "screen/cp866.h"

namespace replay {

Result prepare(std::vector<platform::script::ScriptedKey> keys, std::int32_t start_seconds,
               std::vector<platform::script::ScreenMark> marks) {
  Result result;
  result.host = std::make_unique<platform::script::ScriptHost>(std::move(keys), start_seconds,
                                                               std::move(marks));
  result.console = std::make_unique<platform::Console>(*result.host);
  return result;
}

void play(Result& result, const game::TickHook& hook) {
  result.end = platform::live::end_word(game::run_to_end(*result.console, hook));
  result.host->screen_check().ended(result.host->clock_ms());
}

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += c;
    }
  }
  out += '"';
}

namespace {

template <typename RowFn>
void append_rows(std::string& out, const char* key, RowFn row) {
  out += ",\n\"";
  out += key;
  out += "\": [";
  for (int y = 0; y < screen::kRows; ++y) {
    out += y == 0 ? "\n  " : ",\n  ";
    append_json_string(out, row(y));
  }
  out += "\n]";
}

// A row of the screen as UTF-8 text.
std::string row_text(const screen::Buffer& cells, int y) {
  std::string row;
  for (int x = 0; x < screen::kColumns; ++x)
    screen::append_utf8(row, screen::cp866_to_unicode(cells.char_at(x, y)));
  return row;
}

platform::ScreenView view_of(const platform::Console& con) {
  return {con.cells(), con.cursor_column(), con.cursor_row(), con.cursor_visible()};
}

// ",\n"cursor": [c, r]" and the three row arrays, as both objects show them.
void append_screen(std::string& out, const platform::ScreenView& view) {
  const auto& cells = view.cells;
  out += ",\n\"cursor\": [" + std::to_string(view.cursor_column) + ", " +
         std::to_string(view.cursor_row) + "]";
  const auto hex_row = [&](int y, int offset) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string row;
    for (int x = 0; x < screen::kColumns; ++x) {
      const std::uint8_t b = cells.bytes[(y * screen::kColumns + x) * 2 + offset];
      row += kHex[b >> 4];
      row += kHex[b & 15];
    }
    return row;
  };
  append_rows(out, "chars", [&](int y) { return hex_row(y, 0); });
  append_rows(out, "attrs", [&](int y) { return hex_row(y, 1); });
  append_rows(out, "text", [&](int y) { return row_text(cells, y); });
}

}  // namespace

std::string to_json(const Result& result) {
  const auto& con = *result.console;
  std::string out = "{\"end\": \"" + result.end + "\"";
  out += ",\n\"clock\": " + std::to_string(result.host->clock_ms());
  out += ",\n\"attribute\": " + std::to_string(con.attribute());
  append_screen(out, view_of(con));
  out += ",\n\"tones\": [";
  bool first = true;
  for (const auto& t : result.host->tones()) {
    out += first ? "\n  [" : ",\n  [";
    out += std::to_string(t.at_ms) + ", " + std::to_string(t.hz) + "]";
    first = false;
  }
  out += "\n]}\n";
  return out;
}

std::string screen_text(const platform::Console& console) {
  std::string out;
  for (int y = 0; y < screen::kRows; ++y) out += row_text(console.cells(), y) + "\n";
  return out;
}

std::string screen_json(const platform::ScreenView& view) {
  std::string out = "{";
  append_screen(out, view);
  out.erase(1, 2);  // no field before the cursor here, so no ",\n" before it
  out += "}\n";
  return out;
}

std::string screen_json(const platform::Console& console) {
  return screen_json(view_of(console));
}

}  // namespace replay
