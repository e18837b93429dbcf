#include "replay/replay.h"

#include <algorithm>
#include <cstdio>

#include "game/game.h"
#include "platform/live/run_outcome.h"
#include "platform/script/key_script.h"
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

namespace {

// Keeps each game's result as the driver tells it, stamped with the host's clock.
class GameRecorder final : public game::GameWatch {
 public:
  GameRecorder(Result& result) : result_(result) {}
  void begun(const game::State& s) override {
    GameResult game;
    game.difficulty = s.koeff;
    game.speed = s.speed;
    game.start_ms = result_.host->clock_ms();
    result_.games.push_back(game);
  }
  void ended(const game::State& s, game::GameEnd end) override {
    GameResult& game = result_.games.back();
    game.level = s.lev;
    game.score = s.score;
    game.lives = std::max<int>(s.life, 0);
    game.end = end;
    game.end_ms = result_.host->clock_ms();
  }

 private:
  Result& result_;
};

}  // namespace

const char* end_word(game::GameEnd end) {
  switch (end) {
    case game::GameEnd::kGameOver:
      return "game over";
    case game::GameEnd::kVictory:
      return "victory";
    case game::GameEnd::kQuit:
      return "quit";
    case game::GameEnd::kUnfinished:
      break;
  }
  return "unfinished";
}

bool before(const GameResult& a, const GameResult& b) {
  const bool a_won = a.end == game::GameEnd::kVictory, b_won = b.end == game::GameEnd::kVictory;
  if (a_won != b_won) return a_won;
  if (a.level != b.level) return a.level > b.level;
  if (a.score != b.score) return a.score > b.score;
  return a.length_ms() < b.length_ms();
}

const GameResult* best_game(const std::vector<GameResult>& games) {
  const GameResult* best = nullptr;
  for (const GameResult& game : games)
    if (!best || before(game, *best)) best = &game;
  return best;
}

std::string result_line(const GameResult& game) {
  return "difficulty " + std::to_string(game.difficulty) + ", speed " + std::to_string(game.speed) +
         ": level " + std::to_string(game.level) + ", " + std::to_string(game.score) +
         (game.score == 1 ? " point, " : " points, ") + end_word(game.end) + " after " +
         platform::script::minutes_text(game.length_ms());
}

std::string game_json(const GameResult& g) {
  return "{\"difficulty\": " + std::to_string(g.difficulty) +
         ", \"speed\": " + std::to_string(g.speed) + ", \"level\": " + std::to_string(g.level) +
         ", \"score\": " + std::to_string(g.score) + ", \"lives\": " + std::to_string(g.lives) +
         ", \"end\": \"" + end_word(g.end) + "\", \"start_ms\": " + std::to_string(g.start_ms) +
         ", \"end_ms\": " + std::to_string(g.end_ms) + "}";
}

std::string games_json(const std::vector<GameResult>& games) {
  std::string out = "[";
  for (const GameResult& g : games) out += (&g == games.data() ? "\n  " : ",\n  ") + game_json(g);
  return out + (games.empty() ? "]" : "\n]");
}

void play(Result& result, const game::TickHook& hook) {
  GameRecorder recorder(result);
  result.end = platform::live::end_word(game::run_to_end(*result.console, hook, &recorder));
  result.host->screen_check().ended(result.host->clock_ms());
}

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else if (static_cast<unsigned char>(c) >= 0x80) {
      // JSON is UTF-8: a byte that is none (a file's name may hold any) reads as U+FFFD.
      const std::size_t bytes = screen::next_utf8(text, i).bytes;
      out += bytes > 1 ? text.substr(i, bytes) : "\xEF\xBF\xBD";
      i += bytes;
      continue;
    } else {
      out += c;
    }
    ++i;
  }
  out += '"';
}

namespace {

// Starts with a comma, so a field must already stand before it. The key goes in unescaped, while
// each row passes through append_json_string.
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
  // A cell is two bytes, the character at offset 0 and the attribute at 1: column 3 of row 0 is
  // read from bytes 6 and 7. Each byte gives two digits, 0x1f becoming 1f, so a row is always 2 *
  // kColumns digits long.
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
  out += ",\n\"games\": " + games_json(result.games);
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
