#include "replay/board.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <unordered_map>
#include <utility>

#include "platform/script/recording_text.h"
#include "platform/script/screen_check.h"
#include "screen/cp866.h"

namespace replay {
namespace {

constexpr std::string_view kSpace = " \t\r\f\v";

bool is_ranked(const BoardRow& row) {
  return row.check == kChecked || row.check == kUnchecked;
}

void append_field(std::string& out, const char* key, const std::string& value) {
  out += ", \"";
  out += key;
  out += "\": ";
  out += value;
}

std::string json_string(std::string_view text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

template <typename T>
std::string number_or_null(const std::optional<T>& value) {
  return value ? std::to_string(*value) : "null";
}

// Whether the lines next(line, too_long) gives begin as a recording does ("# zmyrk-replay
// --time N ...": a game quit at its title is a recording of no key lines), or the first of them
// that is neither blank nor a comment begins with a digit.
template <class Next>
bool first_line_of_keys(Next next) {
  std::string_view line;
  bool too_long = false;
  for (bool first = true; next(line, too_long); first = false) {
    if (first && line.starts_with(kByteOrderMark)) line.remove_prefix(kByteOrderMark.size());
    if (too_long) return false;
    if (first && platform::script::recorded_time_word(line)) return true;
    const std::size_t start = line.find_first_not_of(" \t\f\v");
    if (start == std::string::npos || line[start] == '#') continue;
    return line[start] >= '0' && line[start] <= '9';
  }
  return false;
}

}  // namespace

bool looks_like_recording(std::istream& in) {
  std::string held;
  std::uint64_t left = kMaxBoardBytes;
  return first_line_of_keys([&](std::string_view& line, bool& too_long) {
    if (!read_board_line(in, held, too_long, left)) return false;
    line = held;
    return true;
  });
}

bool looks_like_recording(std::string_view text) {
  std::size_t at = 0;
  return first_line_of_keys([&](std::string_view& line, bool& too_long) {
    return next_board_line(text, at, line, too_long);
  });
}

std::string board_name(std::string_view text) {
  // What is no letter to see: control characters, the marks that turn the direction of the text
  // after them (a name that would reverse the rest of its row), the invisible spaces and joiners
  // that make one name look like another. The joiners of emoji and of scripts (U+200C, U+200D)
  // stay.
  const auto unseen = [](char32_t c) {
    return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x061C || c == 0x200B || c == 0x200E ||
           c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2069) ||
           c == 0xFEFF;
  };
  std::string out;
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size() && count < kMaxNameCharacters; ++count) {
    const auto [c, n] = screen::next_utf8(text, i);
    i += n;
    screen::append_utf8(out, unseen(c) ? U' ' : c);
  }
  const std::size_t end = out.find_last_not_of(' ');
  out.erase(end == std::string::npos ? 0 : end + 1);
  out.erase(0, out.find_first_not_of(' '));
  return out;
}

bool board_entry(std::string_view line, std::string& link, std::string& name) {
  // A byte-order mark (a board saved by an editor that writes one) is no part of the line.
  if (line.starts_with(kByteOrderMark)) line.remove_prefix(kByteOrderMark.size());
  const std::size_t start = line.find_first_not_of(kSpace);
  if (start == std::string_view::npos || line[start] == '#') return false;
  line.remove_prefix(start);
  const std::size_t end = std::min(line.find_first_of(kSpace), line.size());
  link.assign(line.substr(0, end));
  const std::size_t name_start = line.find_first_not_of(kSpace, end);
  name = name_start == std::string_view::npos ? "" : board_name(line.substr(name_start));
  return true;
}

bool newer_version(std::string_view a, std::string_view b) {
  const auto numbers = [](std::string_view v, std::vector<unsigned long>& out) {
    while (!v.empty()) {
      unsigned long n = 0;
      const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
      if (ec != std::errc{}) return false;
      out.push_back(n);
      v.remove_prefix(static_cast<std::size_t>(end - v.data()));
      if (v.empty()) break;
      if (v[0] != '.' || v.size() == 1) return false;
      v.remove_prefix(1);
    }
    return !out.empty();
  };
  std::vector<unsigned long> x, y;
  if (!numbers(a, x) || !numbers(b, y)) return false;
  return std::lexicographical_compare(y.begin(), y.end(), x.begin(), x.end());
}

BoardRow check_game(std::string_view text, std::uint32_t seconds, std::string_view playing,
                    screen::Buffer* end_screen) {
  BoardRow row;
  platform::script::Recording recording;
  std::string error;
  if (!platform::script::parse_recording(text, recording, error)) {
    row.check = kNotAGame;
    row.why = "its keys are no key script: " + error;
    return row;
  }
  if (const auto version = platform::script::recorded_version(text);
      version && newer_version(*version, playing)) {
    row.check = kNewer;
    row.why = "recorded by zmyrk " + *version + ", newer than this one (" + std::string(playing) +
              "): open it with zmyrk " + *version + " or later";
    return row;
  }
  row.assisted = text.starts_with(platform::script::kTakenOverAt) ||
                 text.find("\n" + std::string(platform::script::kTakenOverAt)) != std::string::npos;
  const bool marked = !recording.marks.empty();
  Result result = prepare(std::move(recording.keys), static_cast<std::int32_t>(seconds),
                          std::move(recording.marks));
  play(result);
  if (end_screen) *end_screen = result.console->cells();
  row.games = std::move(result.games);
  if (const auto& went = result.host->screen_check().divergence()) {
    row.check = kFailed;
    row.why = platform::script::divergence_text("", *went).substr(2);
  } else {
    row.check = marked ? kChecked : kUnchecked;
  }
  return row;
}

void rank_rows(std::vector<BoardRow>& rows) {
  std::unordered_map<std::string, std::size_t> first;  // an id's first row that stands
  for (std::size_t i = 0; i < rows.size(); ++i) {
    BoardRow& row = rows[i];
    if (!is_ranked(row)) continue;
    const auto [at, fresh] = first.emplace(row.id, i);
    if (fresh) continue;
    const BoardRow& earlier = rows[at->second];
    row.check = kDuplicate;
    row.of = earlier.line;
    row.why = "the same keys and start second as line " + std::to_string(earlier.line) +
              (earlier.file == row.file ? "" : " of " + earlier.file);
  }
  std::map<std::pair<int, int>, std::vector<std::size_t>> boards;
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (const GameResult* best = rows[i].best(); best && is_ranked(rows[i]))
      boards[{best->difficulty, best->speed}].push_back(i);
  for (auto& [settings, members] : boards) {
    std::stable_sort(members.begin(), members.end(), [&](std::size_t a, std::size_t b) {
      return before(*rows[a].best(), *rows[b].best());
    });
    for (std::size_t place = 0; place < members.size(); ++place)
      rows[members[place]].rank = static_cast<int>(place + 1);
  }
}

std::string row_json(const BoardRow& row) {
  std::string out = "{\"file\": " + json_string(row.file);
  append_field(out, "line", std::to_string(row.line));
  append_field(out, "id", row.id.empty() ? "null" : json_string(row.id));
  append_field(out, "name", json_string(row.name));
  append_field(out, "check", json_string(row.check));
  append_field(out, "why", row.why.empty() ? "null" : json_string(row.why));
  append_field(out, "of", number_or_null(row.of));
  append_field(out, "assisted", row.assisted ? "true" : "false");
  const GameResult* best = row.best();
  const auto of_best = [&](auto field) {
    return best ? std::to_string(field(*best)) : std::string("null");
  };
  append_field(out, "difficulty", of_best([](const GameResult& g) { return g.difficulty; }));
  append_field(out, "speed", of_best([](const GameResult& g) { return g.speed; }));
  append_field(out, "level", of_best([](const GameResult& g) { return g.level; }));
  append_field(out, "score", of_best([](const GameResult& g) { return g.score; }));
  append_field(out, "lives", of_best([](const GameResult& g) { return g.lives; }));
  append_field(out, "end", best ? json_string(end_word(best->end)) : "null");
  append_field(out, "ms", of_best([](const GameResult& g) { return g.length_ms(); }));
  std::string games = "[";
  for (const GameResult& g : row.games) games += (games.size() > 1 ? ", " : "") + game_json(g);
  append_field(out, "games", games + "]");
  append_field(out, "rank", number_or_null(row.rank));
  return out + "}";
}

// The record: fields parted by one space, a text as its length in bytes, ':' and its bytes.
std::string row_record(const BoardRow& row) {
  std::string out;
  const auto text = [&](std::string_view t) {
    out += std::to_string(t.size()) + ':';
    out += t;
    out += ' ';
  };
  const auto number = [&](auto n) { out += std::to_string(n) + ' '; };
  text(row.id);
  text(row.check);
  text(row.why);
  number(row.assisted ? 1 : 0);
  number(row.games.size());
  for (const GameResult& g : row.games) {
    number(g.difficulty);
    number(g.speed);
    number(g.level);
    number(g.score);
    number(g.lives);
    number(static_cast<int>(g.end));
    number(g.start_ms);
    number(g.end_ms);
  }
  out.pop_back();
  return out;
}

bool read_row_record(std::string_view record, BoardRow& row) {
  std::size_t at = 0;
  const auto number = [&](auto& n) {
    const char* const end = record.data() + record.size();
    const auto [next, ec] = std::from_chars(record.data() + at, end, n);
    if (ec != std::errc{}) return false;
    at = static_cast<std::size_t>(next - record.data());
    // Each field but the last is followed by a space, and another field.
    if (at == record.size()) return true;
    return record[at++] == ' ' && at < record.size();
  };
  const auto text = [&](std::string& t) {
    std::size_t size = 0;
    const auto [next, ec] =
        std::from_chars(record.data() + at, record.data() + record.size(), size);
    at = static_cast<std::size_t>(next - record.data());
    if (ec != std::errc{} || at >= record.size() || record[at] != ':' ||
        record.size() - at - 1 < size)
      return false;
    t.assign(record.substr(at + 1, size));
    at += 1 + size;
    return at < record.size() && record[at++] == ' ';
  };
  BoardRow read;
  int assisted = 0;
  std::size_t games = 0;
  if (!text(read.id) || !text(read.check) || !text(read.why) || !number(assisted) ||
      !number(games) || assisted < 0 || assisted > 1 || games > record.size())
    return false;
  read.assisted = assisted == 1;
  read.games.resize(games);
  for (GameResult& g : read.games) {
    int end = 0;
    if (!number(g.difficulty) || !number(g.speed) || !number(g.level) || !number(g.score) ||
        !number(g.lives) || !number(end) || !number(g.start_ms) || !number(g.end_ms) || end < 0 ||
        end > static_cast<int>(game::GameEnd::kUnfinished))
      return false;
    g.end = static_cast<game::GameEnd>(end);
  }
  if (at != record.size()) return false;
  row.id = std::move(read.id);
  row.check = std::move(read.check);
  row.why = std::move(read.why);
  row.assisted = read.assisted;
  row.games = std::move(read.games);
  return true;
}

bool read_board_line(std::istream& in, std::string& line, bool& too_long, std::uint64_t& left) {
  line.clear();
  too_long = false;
  bool any = false;
  char buf[1 << 16];
  for (;;) {
    if (left == 0) {  // cut off here: the rest is not read
      line.clear();
      too_long = false;
      return false;
    }
    // getline stores at most its count less one, and takes a newline right after them.
    in.getline(buf, static_cast<std::streamsize>(std::min<std::uint64_t>(sizeof buf, left + 1)));
    const std::streamsize got = in.gcount();
    left -= std::min(left, static_cast<std::uint64_t>(got));
    if (got == 0 && in.eof()) break;
    any = true;
    const bool whole = !in.fail() && !in.eof();  // a newline was read (and counted in got)
    const std::size_t bytes = static_cast<std::size_t>(got) - (whole ? 1 : 0);
    if (!too_long && line.size() + bytes <= kMaxBoardLine) {
      line.append(buf, bytes);
    } else {
      too_long = true;
      line.clear();
    }
    if (whole || in.eof()) break;
    in.clear();  // the buffer filled before the newline: the line goes on
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return any;
}

bool next_board_line(std::string_view text, std::size_t& at, std::string_view& line,
                     bool& too_long) {
  if (at >= text.size()) return false;
  const std::size_t nl = std::min(text.find('\n', at), text.size());
  line = text.substr(at, nl - at);
  at = nl + 1;
  too_long = line.size() > kMaxBoardLine;
  if (too_long) line = {};
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return true;
}

}  // namespace replay
