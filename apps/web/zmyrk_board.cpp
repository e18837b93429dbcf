// The board page's module (zmyrk-check.wasm): what board.html's thread and each of its checking
// workers call, the same code as zmyrk-replay --board's (replay/board.h), without the live game,
// so no Asyncify and nothing the board does not use.
//
// The page's thread reads the board a line at a time (zmyrk_web_board_open, _line; the entry's
// link, its keys still deflated and its start second), hands each game to a worker and files the
// worker's answer (zmyrk_web_board_result); once every entry is in it ranks them all
// (zmyrk_web_board_rank), so the rows are the same whatever order the workers finish in. A file
// that is a recording (replay::looks_like_recording) is one entry, named by the file's name, as
// zmyrk-replay --board has it. A worker replays the game (zmyrk_web_check_entry) once the browser
// has inflated its keys, and answers its row as a replay::row_record, what its id is the SHA-256
// of (zmyrk_web_check_id, for the browser to hash) and the screen the game ended on
// (zmyrk_web_check_screen) for the row's picture, which the page's thread draws
// (zmyrk_web_picture) with the VGA renderer the game page draws with.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "apps/web/module_text.h"
#include "platform/script/key_script.h"
#include "platform/script/recording_text.h"
#include "platform/web/page_protocol.h"
#include "replay/board.h"
#include "replay/link.h"
#include "screen/buffer.h"
#include "screen/vga.h"

#ifndef ZMYRK_VERSION
#define ZMYRK_VERSION "unknown"
#endif

namespace {

namespace vga = screen::vga;
using page_text::text_in;
using page_text::text_out;
std::string& g_out = page_text::out_text();

// A board being read on the page's thread, its rows in the order of its entries.
struct PageBoard {
  std::string file;
  std::string text;        // the file's bytes
  std::size_t at = 0;      // where its next line begins
  bool taken = false;      // its bytes are in `text`
  bool recording = false;  // the file is one recording, not a board
  int number = 0;          // the line last read
  std::vector<replay::BoardRow> rows;
  std::string link;   // the entry last read
  std::string bytes;  // its keys, still deflated (a recording: its text)
  std::uint32_t seconds = 0;
};
std::optional<PageBoard> g_board;

// The screen a worker's game last checked ended on, and what its id is the SHA-256 of.
screen::Buffer g_end_screen;
std::string g_id_text;

// A row's picture: the screen shrunk kShrink times each way.
constexpr int kShrink = 4;
constexpr int kPictureWidth = vga::kWidth / kShrink, kPictureHeight = vga::kHeight / kShrink;
static_assert(vga::kWidth % kShrink == 0 && vga::kHeight % kShrink == 0);
screen::Buffer g_picture_cells;  // the screen to draw, written by the page
std::vector<std::uint8_t> g_indices(vga::kPixels), g_rgba(vga::kPixels * 4),
    g_picture(kPictureWidth*kPictureHeight * 4);

// The keys of the link last read by zmyrk_web_link_keys, and its start second.
std::uint32_t g_link_seconds = 0;

static_assert(platform::web::kScreenBytes == screen::kBytes);

}  // namespace

extern "C" {

// Room for a board file of size bytes, named file: the page writes its bytes there.
EMSCRIPTEN_KEEPALIVE char* zmyrk_web_board_open(const char* file, int file_size, int size) {
  g_board.emplace();
  g_board->file = text_in(file, file_size);
  g_out.assign(static_cast<std::size_t>(size), '\0');
  return g_out.data();
}

// The recording that is the whole file: its entry, as zmyrk_web_board_line answers it.
static int recording_entry(PageBoard& b) {
  replay::BoardRow row;
  row.file = b.file;
  row.line = 1;
  row.name = b.file;
  b.link.clear();
  std::string why;
  const bool read = platform::script::read_script_bytes(b.text, b.file, b.bytes, why);
  b.at = b.text.size();
  if (read) {
    b.seconds =
        platform::script::recorded_start_seconds(b.bytes.substr(0, b.bytes.find('\n'))).value_or(0);
  } else {
    row.check = replay::kNotAGame;
    row.why = why;
  }
  b.rows.push_back(std::move(row));
  return read ? 3 : 2;
}

// Reads the next entry of the board written into zmyrk_web_board_open's room (the first call
// takes it), its row the next one: 0 at the end of the file; 1 with its link, its deflated keys
// and its start second (zmyrk_web_board_link, _bytes, _seconds) to check; 3 the same, but with
// a recording's text as it is in place of the keys (the file is a recording, and no link); 2
// when its row is done (not a game: zmyrk_web_board_row answers it).
EMSCRIPTEN_KEEPALIVE int zmyrk_web_board_line() {
  PageBoard& b = *g_board;
  if (!b.taken) {
    b.text = std::move(g_out);
    b.taken = true;
    b.recording = replay::looks_like_recording(b.text);
    if (b.recording) return recording_entry(b);
  }
  if (b.recording) return 0;
  std::string_view line;
  bool too_long = false;
  for (;;) {
    if (!replay::next_board_line(b.text, b.at, line, too_long)) return 0;
    ++b.number;
    replay::BoardRow row;
    row.file = b.file;
    row.line = b.number;
    b.link.clear();
    if (too_long) {
      row.why = replay::kLineTooLong;
    } else if (!replay::board_entry(line, b.link, row.name)) {
      continue;
    }
    b.bytes.clear();
    const bool game = !too_long && replay::read_link_fields(b.link, b.bytes, b.seconds, row.why);
    if (!game) row.check = replay::kNotAGame;
    b.rows.push_back(std::move(row));
    return game ? 1 : 2;
  }
}

// How far the board is read, in thousandths of its bytes.
EMSCRIPTEN_KEEPALIVE int zmyrk_web_board_read() {
  const PageBoard& b = *g_board;
  if (!b.taken || b.at >= b.text.size()) return b.taken ? 1000 : 0;
  return static_cast<int>(1000 * static_cast<double>(b.at) / static_cast<double>(b.text.size()));
}

// The row of entry `index` (from 0, in the board's order) as it stands, as one JSON object.
EMSCRIPTEN_KEEPALIVE const char* zmyrk_web_board_row(int index, int* answer) {
  g_out = replay::row_json(g_board->rows.at(static_cast<std::size_t>(index)));
  return text_out(true, answer);
}

// The last entry's link, for the page to open it in the player.
EMSCRIPTEN_KEEPALIVE const char* zmyrk_web_board_link(int* answer) {
  g_out = g_board->link;
  return text_out(true, answer);
}

// Its keys, still deflated (bytes, not text); a recording's text as it is.
EMSCRIPTEN_KEEPALIVE const char* zmyrk_web_board_bytes(int* answer) {
  g_out = g_board->bytes;
  return text_out(true, answer);
}

// Its start second.
EMSCRIPTEN_KEEPALIVE double zmyrk_web_board_seconds() {
  return g_board->seconds;
}

// Entry `index` as a worker checked it (its replay::row_record, and its id: "" for no game):
// filed with its row, which is answered (false, the row as it was, for a record that is none).
EMSCRIPTEN_KEEPALIVE const char* zmyrk_web_board_result(int index, const char* record, int size,
                                                        const char* id, int id_size, int* answer) {
  replay::BoardRow& row = g_board->rows.at(static_cast<std::size_t>(index));
  const bool ok = replay::read_row_record(text_in(record, size), row);
  if (ok && id_size > 0) row.id = text_in(id, id_size);
  g_out = replay::row_json(row);
  return text_out(ok, answer);
}

// Ranks every row, as zmyrk-replay --board does, once every entry is in: how many rows there are.
EMSCRIPTEN_KEEPALIVE int zmyrk_web_board_rank() {
  replay::rank_rows(g_board->rows);
  return static_cast<int>(g_board->rows.size());
}

// The ranked rows from `from`, at most `count` of them, as a JSON array, as zmyrk-replay --board
// prints them (a few at a time: a board of many thousand rows is a long text).
EMSCRIPTEN_KEEPALIVE const char* zmyrk_web_board_rows(int from, int count, int* answer) {
  const std::vector<replay::BoardRow>& rows = g_board->rows;
  const auto first = std::min(rows.size(), static_cast<std::size_t>(std::max(0, from)));
  const auto last = std::min(rows.size(), first + static_cast<std::size_t>(std::max(0, count)));
  g_out = "[";
  for (std::size_t i = first; i < last; ++i)
    g_out += (i == first ? "\n" : ",\n") + replay::row_json(rows[i]);
  g_out += "\n]\n";
  return text_out(true, answer);
}

// The board is forgotten.
EMSCRIPTEN_KEEPALIVE void zmyrk_web_board_close() {
  g_board.reset();
}

// A link's keys, still deflated (its start second then in zmyrk_web_link_seconds); not ok, why,
// for what is no link.
EMSCRIPTEN_KEEPALIVE const char* zmyrk_web_link_keys(const char* link, int size, int* answer) {
  std::string why;
  g_out.clear();
  const bool ok = replay::read_link_fields(text_in(link, size), g_out, g_link_seconds, why);
  if (!ok) g_out = why;
  return text_out(ok, answer);
}

EMSCRIPTEN_KEEPALIVE double zmyrk_web_link_seconds() {
  return g_link_seconds;
}

// A worker's game: the recording's text (inflated), replayed from `seconds` and checked: answers
// its row's record (without its id: the page hashes zmyrk_web_check_id's text), ok when it was
// replayed (the screen it ended on is then zmyrk_web_check_screen's).
EMSCRIPTEN_KEEPALIVE const char* zmyrk_web_check_entry(const char* script, int size, double seconds,
                                                       int* answer) {
  const std::string_view text = text_in(script, size);
  const auto start = static_cast<std::uint32_t>(seconds);
  g_end_screen = {};
  const replay::BoardRow row = replay::check_game(text, start, ZMYRK_VERSION, &g_end_screen);
  g_id_text = row.check == replay::kNotAGame ? "" : replay::game_id_text(text, start);
  g_out = replay::row_record(row);
  return text_out(row.check != replay::kNotAGame && row.check != replay::kNewer, answer);
}

// What the id of the game last checked is the SHA-256 of; "" when it held no game.
EMSCRIPTEN_KEEPALIVE const char* zmyrk_web_check_id(int* answer) {
  g_out = g_id_text;
  return text_out(true, answer);
}

// The record of an entry whose keys do not inflate: why.
EMSCRIPTEN_KEEPALIVE const char* zmyrk_web_check_refuse(const char* why, int size, int* answer) {
  replay::BoardRow row;
  row.check = replay::kNotAGame;
  row.why = text_in(why, size);
  g_out = replay::row_record(row);
  return text_out(true, answer);
}

// The screen the game last checked ended on: screen::Buffer's bytes (character, attribute).
EMSCRIPTEN_KEEPALIVE const std::uint8_t* zmyrk_web_check_screen() {
  return g_end_screen.bytes.data();
}

// Where the page writes a screen's bytes (as zmyrk_web_check_screen gives them) to draw.
EMSCRIPTEN_KEEPALIVE std::uint8_t* zmyrk_web_picture_cells() {
  return g_picture_cells.bytes.data();
}

// The picture of those cells, as the game page's canvas shows them (blinking text on, no
// cursor), kShrink times smaller each way: each pixel the rounded mean of its kShrink x kShrink
// block. RGBA, kPictureWidth x kPictureHeight.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* zmyrk_web_picture() {
  vga::render(g_picture_cells, vga::Cursor{}, vga::Phase{}, g_indices);
  vga::to_rgba(g_indices, g_rgba);
  for (int y = 0; y < kPictureHeight; ++y)
    for (int x = 0; x < kPictureWidth; ++x)
      for (int c = 0; c < 4; ++c) {
        int sum = 0;
        for (int dy = 0; dy < kShrink; ++dy)
          for (int dx = 0; dx < kShrink; ++dx)
            sum += g_rgba[((y * kShrink + dy) * vga::kWidth + x * kShrink + dx) * 4 + c];
        g_picture[(y * kPictureWidth + x) * 4 + c] =
            static_cast<std::uint8_t>((sum + kShrink * kShrink / 2) / (kShrink * kShrink));
      }
  return g_picture.data();
}

EMSCRIPTEN_KEEPALIVE int zmyrk_web_picture_width() {
  return kPictureWidth;
}

EMSCRIPTEN_KEEPALIVE int zmyrk_web_picture_height() {
  return kPictureHeight;
}

}  // extern "C"
