// zmyrk-replay --board from the outside: a board of every kind of line (checked, unchecked,
// tampered, duplicate, newer, assisted, garbage, a bomb, markup in a name), recordings and the
// kept games' folder among the files, each row what the entry replays to, and the ranks.
#include "replay/board.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "platform/script/recording_text.h"
#include "replay/link.h"
#include "screen/cp866.h"
#include "tests/replay_cli.h"

namespace {

using replay_cli::replay;
using replay_cli::ScratchDir;
using replay_cli::slurp;

// A game recorded live in a terminal (zmyrk --record): difficulty 5, speed 3, two crashes, its
// keys ending at a start gate.
std::string recorded() {
  return slurp(std::string(ZMYRK_SOURCE_DIR) + "/tests/board/game.keys");
}
constexpr std::uint32_t kRecordedAt = 1799069533;

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

// The row of a line of a file, from the rows' JSON (one row a line).
std::map<int, std::string> rows_by_line(const std::string& json, const std::string& file) {
  std::map<int, std::string> rows;
  std::size_t at = 0;
  while ((at = json.find("{\"file\": \"" + file + "\", \"line\": ", at)) != std::string::npos) {
    const std::size_t end = json.find('\n', at);
    const std::string row = json.substr(at, end - at);
    rows[std::stoi(row.substr(row.find("\"line\": ") + 8))] = row;
    at = end;
  }
  return rows;
}

bool has(const std::string& row, const std::string& field) {
  return row.find(field) != std::string::npos;
}

TEST(Board, EachLineIsOneRowOfWhatItReplaysTo) {
  ScratchDir dir;
  const std::string game = recorded();
  // Hand-made, and taken over as the page's Play from here marks it.
  const std::string hand =
      platform::script::taken_over_line(2000) + "\n0 a 9 9\n1000 right\n3000 esc\n";
  std::string bomb_text(16 << 20, '\n');
  const std::string lines[] = {
      "# the spring cup",                                                             // 1
      "",                                                                             // 2
      replay::link_to(game, kRecordedAt, "https://example.org/") + "  Ada",           // 3 checked
      replay::link_to(hand, 0) + "\tBob <b>bold</b> & \x01 " + std::string(60, 'x'),  // 4
      replay::link_to(replaced(game, "# screen 9b5f2136", "# screen 9b5f2137"), kRecordedAt) +
          " Eve",                                                                 // 5
      replay::link_to(game, kRecordedAt) + " Ada again",                          // 6
      replay::link_to(replaced(game, "zmyrk 1.2.0", "zmyrk 99.1"), kRecordedAt),  // 7
      "just words",                                                               // 8
      "index.html#keys=not*base64",                                               // 9
      replay::link_to(bomb_text, 1),                                              // 10
      std::string("\x00\xff\xfe garbage\x7f", 12),                                // 11
      replay::link_to("not a key script\n", 1),                                   // 12
  };
  {
    std::ofstream board(dir / "board.txt", std::ios::binary);
    for (const std::string& line : lines) board << line << "\r\n";
  }
  std::filesystem::create_directories(dir.path / "kept");
  std::ofstream(dir / "kept/2026-12-25_10-00-00.keys") << game;
  std::ofstream(dir / "own.keys") << hand;

  const auto o = replay("--board '" + (dir / "board.txt") + "' '" + (dir / "own.keys") + "' '" +
                        (dir / "kept") + "/'");  // a folder's name may end in '/'
  EXPECT_EQ(o.status, 3) << o.err;               // lines failed and lines that are no game
  auto rows = rows_by_line(o.out, dir / "board.txt");
  ASSERT_EQ(rows.size(), 10u) << o.out;
  EXPECT_TRUE(has(rows[3], R"("name": "Ada", "check": "checked", "why": null)")) << rows[3];
  EXPECT_TRUE(has(
      rows[3],
      R"("difficulty": 5, "speed": 3, "level": 1, "score": 0, "lives": 1, "end": "unfinished")"))
      << rows[3];
  EXPECT_TRUE(has(rows[3], R"("rank": 1})")) << rows[3];
  EXPECT_TRUE(has(rows[3], "\"id\": \"" + replay::game_id(game, kRecordedAt) + "\""));
  // A name is text, cut to 40 characters, its control characters blanks.
  EXPECT_TRUE(has(rows[4], R"("name": "Bob <b>bold</b> &   xxxxxxxxxxxxxxxxxxxx")")) << rows[4];
  EXPECT_TRUE(has(rows[4], R"("check": "unchecked")")) << rows[4];
  EXPECT_TRUE(has(rows[4], R"("assisted": true)")) << rows[4];
  EXPECT_TRUE(has(rows[4], R"("difficulty": 9, "speed": 9)")) << rows[4];
  EXPECT_TRUE(has(rows[4], R"("end": "quit")")) << rows[4];
  EXPECT_TRUE(has(rows[4], R"("rank": 1})")) << rows[4];
  EXPECT_TRUE(
      has(rows[5], R"("check": "failed", "why": "line 11: the game went elsewhere at 0:00:04.349)"))
      << rows[5];
  EXPECT_TRUE(has(rows[5], R"("rank": null})")) << rows[5];
  EXPECT_TRUE(
      has(rows[6],
          R"("check": "duplicate", "why": "the same keys and start second as line 3", "of": 3)"))
      << rows[6];
  EXPECT_TRUE(
      has(rows[7], R"("check": "newer", "why": "recorded by zmyrk 99.1, newer than this one)"))
      << rows[7];
  EXPECT_TRUE(has(rows[7], R"("games": [], "rank": null})")) << rows[7];
  const std::pair<int, const char*> not_games[] = {{8, "no '#'"},
                                                   {9, "not base64url"},
                                                   {10, "more than 4 MiB"},
                                                   {11, "no '#'"},
                                                   {12, "no key script: line 1"}};
  for (const auto& [line, why] : not_games) {
    EXPECT_TRUE(has(rows[line], R"("id": null)")) << rows[line];
    EXPECT_TRUE(has(rows[line], R"("check": "not a game", "why": ")")) << rows[line];
    EXPECT_TRUE(has(rows[line], why)) << rows[line];
  }
  // A recording is one entry named by its file name; a folder's kept games are recordings.
  const auto own = rows_by_line(o.out, dir / "own.keys");
  ASSERT_EQ(own.size(), 1u);
  EXPECT_TRUE(has(own.at(1), R"("name": "own.keys", "check": "duplicate")")) << own.at(1);
  EXPECT_TRUE(has(own.at(1), R"("of": 4)")) << own.at(1);
  const auto kept = rows_by_line(o.out, dir / "kept/2026-12-25_10-00-00.keys");
  ASSERT_EQ(kept.size(), 1u) << o.out;
  // Kept with its own start second: the game of line 3 again, in another file.
  EXPECT_TRUE(has(kept.at(1),
                  "\"check\": \"duplicate\", \"why\": \"the same keys and start "
                  "second as line 3 of " +
                      (dir / "board.txt") + "\", \"of\": 3"))
      << kept.at(1);
}

TEST(Board, RanksByMeritWithinEachDifficultyAndSpeed) {
  // Hand-made games of one board: a quit at level 1 with no points, and the same settings
  // played longer, and one of other settings.
  ScratchDir dir;
  const std::string a = "0 a 5 3\n1000 right\n9000 esc\n";
  const std::string b = "0 a 5 3\n1000 right\n2000 esc\n";
  const std::string c = "0 a 4 3\n1000 right\n2000 esc\n";
  {
    std::ofstream board(dir / "b.txt");
    board << replay::link_to(a, 1) << " long\n"
          << replay::link_to(b, 1) << " short\n"
          << replay::link_to(c, 1) << " other\n";
  }
  const auto o = replay("--board '" + (dir / "b.txt") + "'");
  EXPECT_EQ(o.status, 0) << o.err;
  auto rows = rows_by_line(o.out, dir / "b.txt");
  ASSERT_EQ(rows.size(), 3u) << o.out;
  // Level and score equal: the shorter game first.
  EXPECT_TRUE(has(rows[1], R"("rank": 2})")) << rows[1];
  EXPECT_TRUE(has(rows[2], R"("rank": 1})")) << rows[2];
  EXPECT_TRUE(has(rows[3], R"("difficulty": 4, "speed": 3)")) << rows[3];
  EXPECT_TRUE(has(rows[3], R"("rank": 1})")) << rows[3];
}

// A board and recordings as other tools leave them: a byte-order mark before the first line,
// CRLF line ends, a file name that is no UTF-8 or far too long, a recording of no key line: read
// as the same games, and the rows valid JSON (UTF-8) with names as a board shows them.
TEST(Board, FilesAsOtherToolsLeaveThem) {
  ScratchDir dir;
  const std::string game = recorded();
  std::string crlf;
  for (const char c : game) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  {
    std::ofstream board(dir / "board.txt", std::ios::binary);
    board << replay::kByteOrderMark << "# saved by an editor that marks its UTF-8\r\n"
          << replay::link_to(game, kRecordedAt) << " Ada\r\n"
          << replay::link_to(crlf, kRecordedAt) << " Ada, in CRLF\r\n";
  }
  std::ofstream(dir / "marked.keys", std::ios::binary) << replay::kByteOrderMark << game;
  // A game quit at its title, kept by zmyrk: a recording of no key lines.
  std::ofstream(dir / "title.keys") << game.substr(0, game.find("\n# screen"));
  const std::string odd = "a\x01\xff<i>" + std::string(60, 'y') + ".keys";
  std::ofstream(dir / odd, std::ios::binary) << "0 a 5 3\n1000 right\n2000 esc\n";

  const auto o = replay("--board '" + (dir / "board.txt") + "' '" + (dir / "marked.keys") + "' '" +
                        (dir / odd) + "' '" + (dir / "title.keys") + "'");
  EXPECT_EQ(o.status, 3) << o.err;  // the marked recording is no key script
  const auto rows = rows_by_line(o.out, dir / "board.txt");
  ASSERT_EQ(rows.size(), 2u) << o.out;
  EXPECT_TRUE(has(rows.at(2), R"("check": "checked")")) << rows.at(2);
  EXPECT_TRUE(
      has(rows.at(3), R"("check": "duplicate", "why": "the same keys and start second as line 2")"))
      << rows.at(3);
  // A recording with a mark is one entry (not a board of its lines), which says what is wrong.
  const auto marked = rows_by_line(o.out, dir / "marked.keys");
  ASSERT_EQ(marked.size(), 1u) << o.out;
  EXPECT_TRUE(
      has(marked.at(1), R"("check": "not a game", "why": "its keys are no key script: line 1: )"))
      << marked.at(1);
  const auto title = rows_by_line(o.out, dir / "title.keys");
  ASSERT_EQ(title.size(), 1u) << o.out;
  EXPECT_TRUE(has(title.at(1), R"("check": "unchecked")")) << title.at(1);
  EXPECT_TRUE(has(title.at(1), R"("games": [], "rank": null})")) << title.at(1);
  // The file's name as JSON: U+FFFD for the byte that is no UTF-8; as a name also cut to 40.
  const std::string shown = "a\\u0001\xef\xbf\xbd<i>";
  EXPECT_NE(o.out.find("\"file\": \"" + dir.path.string() + "/" + shown + std::string(60, 'y') +
                       ".keys\""),
            std::string::npos)
      << o.out;
  EXPECT_NE(o.out.find("\"name\": \"a \xef\xbf\xbd<i>" + std::string(34, 'y') +
                       "\", \"check\": \"unchecked\""),
            std::string::npos)
      << o.out;
  for (std::size_t i = 0; i < o.out.size(); i += screen::next_utf8(o.out, i).bytes)
    ASSERT_FALSE(screen::next_utf8(o.out, i).code == 0xFFFD &&
                 o.out.compare(i, 3, "\xef\xbf\xbd") != 0)
        << "no UTF-8 at byte " << i;
}

// A board read from a pipe (a FIFO, /dev/stdin, a shell's <(...)) is read once: whether it is a
// recording or a board is not asked by reading it first.
TEST(Board, ABoardFromAFifoIsReadOnce) {
  ScratchDir dir;
  {
    std::ofstream(dir / "b.txt") << replay::link_to("0 a 5 3\n1000 right\n2000 esc\n", 1)
                                 << " piped\n";
  }
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  // The writer holds none of the test's own output, so that a writer left waiting could not
  // hold up whoever reads it.
  const std::string writer =
      "(cat '" + (dir / "b.txt") + "' >'" + (dir / "fifo") + "' &) </dev/null >/dev/null 2>&1";
  ASSERT_EQ(std::system(writer.c_str()), 0);
  const auto o = replay("--board '" + (dir / "fifo") + "'");
  // Had the board not been read, its writer would wait for a reader for ever: this one lets it go.
  ::close(::open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK));
  EXPECT_EQ(o.status, 0) << o.err;
  const auto rows = rows_by_line(o.out, dir / "fifo");
  ASSERT_EQ(rows.size(), 1u) << o.out;
  EXPECT_TRUE(has(rows.at(1), R"("name": "piped")")) << rows.at(1);
  // "-" is standard input, as for a script.
  const auto piped = replay("--board -", replay_cli::slurp(dir / "b.txt"));
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_TRUE(has(piped.out, R"({"file": "-", "line": 1,)")) << piped.out;
  EXPECT_TRUE(has(piped.out, R"("name": "piped")")) << piped.out;
}

// A board that never ends (a device, a pipe fed forever) is read to its limit and one row says
// so; the entries before it are checked as ever.
TEST(Board, ABoardThatNeverEndsIsReadToItsLimit) {
  ScratchDir dir;
  {
    std::ofstream(dir / "b.txt") << replay::link_to("0 a 5 3\n1000 right\n2000 esc\n", 1)
                                 << " first\n";
  }
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  const std::string writer = "(cat '" + (dir / "b.txt") + "' /dev/zero >'" + (dir / "fifo") +
                             "' &) </dev/null 2>/dev/null";
  ASSERT_EQ(std::system(writer.c_str()), 0);
  const auto o = replay("--board '" + (dir / "fifo") + "'");
  EXPECT_EQ(o.status, 3) << o.err;
  const auto rows = rows_by_line(o.out, dir / "fifo");
  ASSERT_EQ(rows.size(), 2u) << o.out.substr(0, 2000);
  EXPECT_TRUE(has(rows.at(1), R"("name": "first", "check": "unchecked")")) << rows.at(1);
  EXPECT_TRUE(has(rows.at(2), R"("check": "not a game", "why": "the board is larger than 4 GiB; )"
                              R"(the rest was not read")"))
      << rows.at(2);
}

// Where the limit cuts: lines before it whole, the one it cuts not given, a newline right after
// it still read.
TEST(Board, TheLimitCutsBetweenLines) {
  struct Case {
    std::string text;
    std::uint64_t left;
    std::vector<std::string> lines;
    std::uint64_t left_after;
  };
  for (const Case& c : std::vector<Case>{{"a\nbb\ncc\n", 4, {"a", "bb"}, 0},
                                         {"a\nbb\ncc\n", 3, {"a"}, 0},
                                         {"a\nbb\ncc\n", 5, {"a", "bb"}, 0},
                                         {"a\nbb", 9, {"a", "bb"}, 5},
                                         {"a\n", 0, {}, 0}}) {
    std::istringstream in(c.text);
    std::vector<std::string> lines;
    std::string line;
    bool too_long = false;
    std::uint64_t left = c.left;
    while (replay::read_board_line(in, line, too_long, left)) lines.push_back(line);
    EXPECT_EQ(lines, c.lines) << c.text << " to " << c.left;
    EXPECT_EQ(left, c.left_after) << c.text << " to " << c.left;
  }
}

// The page reads a board held whole as zmyrk-replay reads one from a file: the same lines, the
// same too long.
TEST(Board, ABoardInMemoryReadsAsFromAFile) {
  const std::string longest(replay::kMaxBoardLine, 'x');
  for (const std::string& text : std::vector<std::string>{
           "", "\n", "a", "a\n", "a\r\nb\r\n\r\n", "\r", "a\n\nb", "\r\r\n", longest + "\nb\n",
           longest + "x\nb", longest + "\r\nc", "a\n" + longest + "yy"}) {
    std::istringstream in(text);
    std::vector<std::pair<std::string, bool>> from_file, in_memory;
    std::string line;
    bool too_long = false;
    std::uint64_t left = replay::kMaxBoardBytes;
    while (replay::read_board_line(in, line, too_long, left))
      from_file.emplace_back(line, too_long);
    std::size_t at = 0;
    std::string_view view;
    while (replay::next_board_line(text, at, view, too_long))
      in_memory.emplace_back(std::string(view), too_long);
    EXPECT_EQ(in_memory, from_file) << text.substr(0, 20) << " (" << text.size() << " bytes)";
  }
}

// The record the page's workers hand a checked row over in gives back the same row, whatever its
// texts hold; anything else is refused and leaves the row as it was.
TEST(Board, ARowRecordReadsBackToTheSameRow) {
  replay::BoardRow failed = replay::check_game(
      replaced(recorded(), "# screen 9b5f2136", "# screen 9b5f2137"), kRecordedAt, "1.2.0");
  ASSERT_EQ(failed.check, replay::kFailed);
  ASSERT_GE(failed.games.size(), 1u);
  failed.id = std::string(64, 'f');
  replay::BoardRow odd;
  odd.check = replay::kNotAGame;
  odd.why = std::string("1:2 3 \n\0 ", 9) + "\xff";
  odd.assisted = true;
  for (const replay::BoardRow& row : {failed, odd}) {
    replay::BoardRow back;
    back.file = "kept.txt";
    back.line = 7;
    ASSERT_TRUE(replay::read_row_record(replay::row_record(row), back)) << row_record(row);
    back.file = row.file;
    back.line = row.line;
    EXPECT_EQ(replay::row_json(back), replay::row_json(row));
  }
  const std::string good = replay::row_record(failed);
  for (const std::string& bad : std::vector<std::string>{
           "", good + " ", good.substr(0, good.size() - 1) + "x", good.substr(0, good.size() / 2),
           "3:ab 0: 0: 0 0", "0: 0: 0: 2 0", "0: 0: 0: 0 1 1 1 1 1 1 9 0 0"}) {
    replay::BoardRow row;
    row.check = "kept";
    EXPECT_FALSE(replay::read_row_record(bad, row)) << bad;
    EXPECT_EQ(row.check, "kept");
  }
}

// A name is text to see: nothing in it turns the rest of its row around or hides in it.
TEST(Board, ANameIsShownAsItsCharacters) {
  const struct {
    const char* given;
    const char* shown;
  } cases[] = {
      {"Ada", "Ada"},
      {"\xe2\x80\xae"
       "adA",
       "adA"},  // U+202E: the rest right to left
      {"Ad\xe2\x81\xa7"
       "a\xe2\x81\xa9",
       "Ad a"},  // U+2067 .. U+2069, isolated
      {"A\xe2\x80\x8b"
       "da",
       "A da"},                             // a zero-width space
      {"\xd0\x96\xc2\x85x", "\xd0\x96 x"},  // C1's NEL
      {"\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7",
       "\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7"},          // a ZWJ emoji stays
      {"\xf5\x80\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // no UTF-8 lead byte
  };
  for (const auto& c : cases) EXPECT_EQ(replay::board_name(c.given), c.shown) << c.given;
}

// What tells a recording from a board, for --board and the page alike.
TEST(Board, ARecordingIsToldFromABoardByItsFirstLines) {
  const struct {
    std::string text;
    bool recording;
  } cases[] = {
      {"# played\n# screen 3a8b93be\n0 a 9 9\n", true},
      {"\r\n  \t# a comment\n   1000 esc", true},
      {"index.html#keys=AAAA&time=1 Ada\n0 a\n", false},
      {"# only comments\n\n", false},
      {"", false},
      {"a 0\n", false},
      {std::string(replay::kMaxBoardLine + 1, '0') + "\n0 a\n", false},
      {std::string(replay::kByteOrderMark) + "0 a 9 9\n", true},
      {"# zmyrk-replay --time 5 a.keys\n# recorded by zmyrk 1.2.0\n", true},  // quit at its title
  };
  for (const auto& c : cases) {
    std::istringstream in(c.text);
    EXPECT_EQ(replay::looks_like_recording(in), c.recording) << c.text.substr(0, 40);
    EXPECT_EQ(replay::looks_like_recording(c.text), c.recording) << c.text.substr(0, 40);
  }
}

TEST(Board, ANewerVersionIsOneOfGreaterNumbers) {
  const struct {
    const char* a;
    bool newer;
  } cases[] = {{"1.10.0", true},   {"1.2.1", true}, {"2", true},       {"1.2.0.1", true},
               {"1.2.0", false},   {"1.2", false},  {"1.1.99", false}, {"unknown", false},
               {"2.0-rc1", false}, {"", false},     {"1..3", false}};
  for (const auto& c : cases) EXPECT_EQ(replay::newer_version(c.a, "1.2.0"), c.newer) << c.a;
}

// A kept games' folder that cannot be read is said to be so, never shown as a folder of no games.
TEST(Board, AFolderThatCannotBeReadIsAnError) {
  ScratchDir dir;
  std::filesystem::create_directories(dir.path / "kept");
  std::ofstream(dir / "kept/2026-12-25_10-00-00.keys") << recorded();
  ::chmod((dir / "kept").c_str(), 0700);
  ::chmod(dir.path.c_str(), 0755);
  // Root reads any folder: the tool runs as nobody then.
  const bool root = ::geteuid() == 0;
  if (root && !replay_cli::have("setpriv")) GTEST_SKIP() << "root, and no setpriv to be nobody";
  if (!root) ::chmod((dir / "kept").c_str(), 0);
  const std::string out = dir / "out", err = dir / "err";
  const std::string cmd =
      std::string(root ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "") + "'" +
      ZMYRK_REPLAY + "' --board '" + (dir / "kept") + "' >'" + out + "' 2>'" + err + "'";
  const int raw = std::system(cmd.c_str());
  ::chmod((dir / "kept").c_str(), 0700);
  EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 2);
  EXPECT_EQ(slurp(out), "");
  EXPECT_EQ(slurp(err), "zmyrk-replay: cannot open " + (dir / "kept") + ": Permission denied\n");
}

TEST(Board, MistakesAreStatusTwo) {
  for (const char* args :
       {"--board", "--board --result x", "--board --time 5 x", "--board /nonexistent/board.txt"}) {
    const auto o = replay(args);
    EXPECT_EQ(o.status, 2) << args;
    EXPECT_TRUE(o.out.empty()) << args;
    EXPECT_FALSE(o.err.empty()) << args;
  }
}

}  // namespace
