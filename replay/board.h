// A board: games ranked by what their recordings replay to, never by a number anyone claims.
//
//   # the spring cup                                   <- blank lines and '#' lines are comments
//   https://example.org/zmyrk/index.html#keys=…&time=…  Ada
//   index.html#keys=…&time=…
//
// An entry is a link (anything before its '#') and optionally, after white space, a name. Each
// entry is replayed and checked, then the entries that stand are ranked within their board, one
// for each difficulty and speed. The rows are the same from zmyrk-replay --board and the page.
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "replay/replay.h"
#include "screen/buffer.h"

namespace replay {

// What a board says of an entry: every screen line of its recording holds ("checked"), it has
// none to check ("unchecked": ranked, and shown so), one does not hold ("failed"), it is an
// earlier entry's game again ("duplicate"), the line holds no game ("not a game"), or it was
// recorded by a newer zmyrk than the one that checks it ("newer"). Only checked and unchecked
// entries are ranked.
inline constexpr std::string_view kChecked = "checked", kUnchecked = "unchecked",
                                  kFailed = "failed", kDuplicate = "duplicate",
                                  kNotAGame = "not a game", kNewer = "newer";

// The longest name a board shows; the rest is cut.
inline constexpr std::size_t kMaxNameCharacters = 40;

// The longest line a board file may hold: far more than a link of the longest game takes.
inline constexpr std::size_t kMaxBoardLine = std::size_t{8} << 20;
inline constexpr std::string_view kLineTooLong = "the line is longer than 8 MiB";

// The most bytes a board is read to. A board of 100 000 five-to-thirty-minute games holds about
// 1.2 GB (12 KB a link); this is more than three times that, and still ends a board read from a
// device or a pipe that never ends.
inline constexpr std::uint64_t kMaxBoardBytes = std::uint64_t{4} << 30;
inline constexpr std::string_view kBoardTooLarge =
    "the board is larger than 4 GiB; the rest was not read";

// Reads a line of at most kMaxBoardLine bytes (the newline and a CR before it dropped); a longer
// one is skipped to its end and reported as too long. At most `left` bytes are read (and the
// newline after them), taken off it: a line cut there is not given. False at the end of the file
// or of `left`.
bool read_board_line(std::istream& in, std::string& line, bool& too_long, std::uint64_t& left);
// The same of a board held whole in text: the line that begins at `at` (at then where the next
// begins), a view into text.
bool next_board_line(std::string_view text, std::size_t& at, std::string_view& line,
                     bool& too_long);

// Whether a file (read from in, or held whole in text) is a recording rather than a board: it
// begins as a recording does ("# zmyrk-replay --time N ...": a game quit at its title has no key
// lines), or its first line that is neither blank nor a comment (a byte-order mark before the
// file passed over) begins with a digit, as a key line does. Any other file is a board, and so
// is one whose first such line is too long for a board (an entry that says so).
bool looks_like_recording(std::istream& in);
bool looks_like_recording(std::string_view text);

// An entry's line split: its link and its name (as board_name shows it). False for a blank line
// or a comment. A byte-order mark before the line (a board's first) is passed over.
bool board_entry(std::string_view line, std::string& link, std::string& name);

// A name as a board shows it: valid UTF-8 (U+FFFD for a byte that is none), control characters,
// the marks that turn the text's direction and the invisible spaces as blanks, at most
// kMaxNameCharacters characters (code points), no white space at its ends.
std::string board_name(std::string_view text);

inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

struct BoardRow {
  std::string file;  // the board file (or the recording) it comes from
  int line = 0;      // its line there, from 1
  std::string id;    // the game's id (link.h: game_id); empty for what is not a game
  std::string name;
  std::string check;
  std::string why;        // for a failed, duplicate, newer entry and what is not a game
  std::optional<int> of;  // a duplicate's earlier entry, by its line
  bool assisted = false;  // taken over from a demo ("# taken over at M:SS.mmm")
  std::vector<GameResult> games;
  std::optional<int> rank;  // within its difficulty/speed board, from 1

  // Its result: the best of its games, or nothing when no game began.
  const GameResult* best() const { return best_game(games); }
};

// Replays the recording text (from start second seconds) and checks it, as zmyrk of version
// playing would: the row's check, why, assisted and games. id, name, file and line are the
// caller's. With end_screen, the screen the replay ended on goes there (left as it was for what
// is not replayed: no game, a newer one).
BoardRow check_game(std::string_view text, std::uint32_t seconds, std::string_view playing,
                    screen::Buffer* end_screen = nullptr);

// Marks duplicates (the same id as an earlier checked or unchecked row) and ranks the rows that
// stand: within each difficulty/speed board by the order of merit of their results, equal ones
// in the order of the rows.
void rank_rows(std::vector<BoardRow>& rows);

// A row as one JSON object: {"file", "line", "id", "name", "check", "why", "of", "assisted",
// "difficulty", "speed", "level", "score", "lives", "end", "ms", "games", "rank"}, null where
// it has no value.
std::string row_json(const BoardRow& row);

// A row's id, check, why, assisted and games as one line of text, which read_row_record reads
// back into the same fields (file, line, name, of and rank are not in it): how a row checked
// elsewhere (the board page's workers) comes to the rows that are ranked. read_row_record is
// false, the row untouched, for text that row_record did not make.
std::string row_record(const BoardRow& row);
bool read_row_record(std::string_view record, BoardRow& row);

// Whether version a ("1.10.2") is newer than b; a version that is not numbers is never newer.
bool newer_version(std::string_view a, std::string_view b);

}  // namespace replay
