#include "platform/script/recording_text.h"

#include <charconv>
#include <ctime>

#include "platform/script/screen_check.h"

namespace platform::script {
namespace {

// The file name as a shell word, so the header can be pasted as it stands.
std::string shell_word(std::string_view text) {
  const bool plain = !text.empty() && text.find_first_not_of(
                                          "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                          "0123456789_./+-:=@%,") == std::string_view::npos;
  if (plain) return std::string(text);
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

constexpr std::string_view kStartedAt = "# started at ";

}  // namespace

std::string recording_header(std::uint32_t start_seconds, std::string_view path) {
  return "# zmyrk-replay --time " + std::to_string(start_seconds) + " " + shell_word(path);
}

std::string recording_start(std::uint32_t start_seconds, std::string_view path,
                            std::string_view made_by, std::int64_t started_at) {
  const std::time_t t = static_cast<std::time_t>(started_at);
  std::tm utc{};
  char stamp[32] = "";
  if (gmtime_r(&t, &utc) != nullptr) std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return recording_header(start_seconds, path) + "\n# recorded by " + std::string(made_by) + "\n" +
         std::string(kStartedAt) + stamp;
}

std::string taken_over_line(std::uint64_t at_ms) {
  return std::string(kTakenOverAt) + minutes_text(at_ms);
}

std::optional<std::string> recorded_version(std::string_view text) {
  constexpr std::string_view kRecordedByZmyrk = "# recorded by zmyrk ";
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.starts_with(kRecordedByZmyrk)) continue;
    const std::string_view rest = line.substr(kRecordedByZmyrk.size());
    return std::string(rest.substr(0, rest.find_first_of(" \t\r")));
  }
  return std::nullopt;
}

std::optional<std::int64_t> recorded_started_at(std::string_view text) {
  while (!text.empty() && text[0] == '#') {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.starts_with(kStartedAt)) continue;
    line.remove_prefix(kStartedAt.size());
    if (line.ends_with('\r')) line.remove_suffix(1);
    // 2026-12-25T13:09:47Z, every field its digits and nothing else.
    constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:ddZ";
    if (line.size() != kShape.size()) return std::nullopt;
    for (std::size_t i = 0; i < kShape.size(); ++i)
      if (kShape[i] == 'd' ? line[i] < '0' || line[i] > '9' : line[i] != kShape[i])
        return std::nullopt;
    const auto number = [&line](std::size_t at, std::size_t size) {
      int n = 0;
      std::from_chars(line.data() + at, line.data() + at + size, n);
      return n;
    };
    std::tm utc{};
    utc.tm_year = number(0, 4) - 1900;
    utc.tm_mon = number(5, 2) - 1;
    utc.tm_mday = number(8, 2);
    utc.tm_hour = number(11, 2);
    utc.tm_min = number(14, 2);
    utc.tm_sec = number(17, 2);
    return static_cast<std::int64_t>(timegm(&utc));
  }
  return std::nullopt;
}

std::string recording_keys(std::uint64_t clock_ms, std::span<const Key> keys,
                           const screen::Buffer& shown) {
  std::string lines = screen_line(shown) + "\n" + std::to_string(clock_ms);
  for (const Key& key : keys) lines += " " + key_token(key);
  return lines;
}

std::optional<std::uint32_t> recorded_start_seconds(std::string_view first_line) {
  const auto value = recorded_time_word(first_line);
  if (!value) return std::nullopt;
  std::uint32_t seconds = 0;
  const auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), seconds);
  if (!value->empty() && ec == std::errc{} && end == value->data() + value->size()) return seconds;
  return std::nullopt;
}

std::optional<std::string_view> recorded_time_word(std::string_view first_line) {
  if (first_line.empty() || first_line[0] != '#') return std::nullopt;
  // Word by word, with no stream: the web page reads its demos' first lines with this too.
  std::string_view rest = first_line.substr(1);
  const auto next_word = [&rest]() {
    const std::size_t begin = rest.find_first_not_of(" \t\r\n\v\f");
    if (begin == std::string_view::npos) return std::string_view();
    const std::size_t end = rest.find_first_of(" \t\r\n\v\f", begin);
    const std::string_view word = rest.substr(begin, end - begin);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    return word;
  };
  for (std::string_view word = next_word(); !word.empty(); word = next_word())
    if (word == "--time") return next_word();
  return std::nullopt;
}

bool parse_recording(std::string_view text, Recording& out, std::string& error) {
  std::vector<int> not_marks;
  if (!parse_key_script(text, out.keys, error, &out.marks, &not_marks)) return false;
  const std::string_view first_line = text.substr(0, text.find('\n'));
  out.start_seconds = recorded_start_seconds(first_line);
  if (!not_marks.empty()) {
    // Said as a comment would be skipped, so that a replay that goes elsewhere later is not
    // blamed on the game's version alone.
    std::string warning =
        "line " + std::to_string(not_marks.front()) + ": not a screen line, skipped";
    if (not_marks.size() > 1)
      warning += " (and " + std::to_string(not_marks.size() - 1) + " more like it)";
    out.warnings.push_back(std::move(warning));
  }
  if (const auto word = recorded_time_word(first_line); word && !out.start_seconds)
    out.time_warning = "line 1: --time " +
                       (word->empty() ? std::string("with no value") : visible(*word)) +
                       " cannot be read; replaying from 0";
  return true;
}

std::vector<std::string> said_warnings(const Recording& recording, std::string_view name,
                                       bool seconds_told) {
  std::vector<std::string> said;
  const auto say = [&](const std::string& warning) {
    said.push_back(std::string(name) + ": " + warning);
  };
  for (const std::string& warning : recording.warnings) say(warning);
  if (!seconds_told && !recording.time_warning.empty()) say(recording.time_warning);
  return said;
}

bool read_recording(int fd, const std::string& name, Recording& out, std::string& error) {
  std::string text;
  if (!read_script_text(fd, name, text, error)) return false;
  if (parse_recording(text, out, error)) return true;
  error = name + ": " + error;
  return false;
}

bool read_recording(const std::string& path, Recording& out, std::string& error) {
  std::string text;
  if (!read_script_file(path, text, error)) return false;
  if (parse_recording(text, out, error)) return true;
  error = path + ": " + error;
  return false;
}

}  // namespace platform::script
