#include "platform/script/key_script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <istream>
#include <iterator>

#include "platform/pc_keys.h"
#include "screen/cp866.h"

namespace platform::script {
namespace {

struct NamedKey {
  std::string_view name;
  Key key;
};

// Searched by name when reading and by key when writing. A key without an entry still has a token
// by number: Shift+Tab is written ext:15.
constexpr std::array kNamedKeys = {
    NamedKey{"up", pc::kUp},       NamedKey{"down", pc::kDown},
    NamedKey{"left", pc::kLeft},   NamedKey{"right", pc::kRight},
    NamedKey{"home", pc::kHome},   NamedKey{"end", pc::kEnd},
    NamedKey{"pgup", pc::kPageUp}, NamedKey{"pgdn", pc::kPageDown},
    NamedKey{"ins", pc::kInsert},  NamedKey{"del", pc::kDelete},
    NamedKey{"f1", pc::kF1},       NamedKey{"f2", pc::kF2},
    NamedKey{"f3", pc::kF3},       NamedKey{"f4", pc::kF4},
    NamedKey{"f5", pc::kF5},       NamedKey{"f6", pc::kF6},
    NamedKey{"f7", pc::kF7},       NamedKey{"f8", pc::kF8},
    NamedKey{"f9", pc::kF9},       NamedKey{"f10", pc::kF10},
    NamedKey{"f11", pc::kF11},     NamedKey{"f12", pc::kF12},
    NamedKey{"esc", pc::kEscape},  NamedKey{"enter", pc::kEnter},
    NamedKey{"tab", pc::kTab},     NamedKey{"backspace", pc::kBackspace},
    NamedKey{"space", pc::kSpace}, NamedKey{"ctrl-c", pc::kBreak},
};

// A decimal number without sign; nothing if malformed or above max.
std::optional<std::uint64_t> parse_number(std::string_view text, std::uint64_t max) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that is no digit, so the end check is what refuses
  // 12a. A minus or plus sign is refused as well, and a value too big for 64 bits comes back as an
  // error.
  if (ec != std::errc{} || end != text.data() + text.size() || value > max) return std::nullopt;
  return value;
}

// The sum of a "# screen XXXXXXXX" line, its first token "#" already read.
std::optional<std::uint32_t> screen_mark(std::string_view screen, std::string_view hex,
                                         std::string_view rest) {
  // Anything that misses this form is an ordinary comment, not an error. Eight hex digits fill 32
  // bits exactly, so the conversion below cannot overflow.
  if (screen != "screen" || hex.size() != 8 || !rest.empty()) return std::nullopt;
  std::uint32_t crc = 0;
  const auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), crc, 16);
  if (ec != std::errc{} || end != hex.data() + hex.size()) return std::nullopt;
  return crc;
}

// Characters that show nothing, or nothing that tells them from a space, in a terminal.
bool invisible(char32_t c) {
  return (c >= 0x80 && c <= 0xA0) || c == 0xAD || c == 0x34F || c == 0x61C ||
         (c >= 0x115F && c <= 0x1160) || c == 0x180E || (c >= 0x2000 && c <= 0x200F) ||
         (c >= 0x2028 && c <= 0x202F) || (c >= 0x205F && c <= 0x206F) || c == 0x3000 ||
         c == 0x3164 || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF ||
         (c >= 0xFFF0 && c <= 0xFFFB) || (c >= 0xE0000 && c <= 0xE0FFF);
}

}  // namespace

std::string visible(std::string_view bytes) {
  constexpr int kMaxShown = 40;
  std::string out;
  int shown = 0;
  while (!bytes.empty() && shown < kMaxShown) {
    char buf[16];
    const auto b = static_cast<unsigned char>(bytes[0]);
    std::size_t n = 1;
    if (b == 0) {
      out += "\\0";
    } else if (b < 0x20 || b == 0x7F) {
      std::snprintf(buf, sizeof buf, "\\x%02x", b);
      out += buf;
    } else if (b < 0x80) {
      out += static_cast<char>(b);
    } else if (const auto [c, length] = screen::next_utf8(bytes, 0); c == 0xFFFD && length == 1) {
      std::snprintf(buf, sizeof buf, "\\x%02x", b);  // no UTF-8 begins here
      out += buf;
    } else {
      n = length;
      if (invisible(c)) {
        std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
        out += buf;
      } else {
        out += bytes.substr(0, n);
      }
    }
    bytes.remove_prefix(n);
    ++shown;
  }
  if (!bytes.empty()) out += "...";
  return out;
}

namespace {

// Reads a script's text to its end through read (as ::read: the bytes read into a buffer of that
// size, 0 at the end, -1 with errno), within kMaxScriptBytes and kMaxLineBytes.
template <class Read>
bool read_script(Read read, const std::string& name, std::string& text, std::string& error) {
  text.clear();
  std::size_t line_start = 0;  // where the line being read begins
  int lines = 1;
  char chunk[1 << 16];
  for (;;) {
    const ssize_t n = read(chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = name + ": cannot read it: " + std::strerror(errno);
      return false;
    }
    if (n == 0) return true;
    if (text.size() + static_cast<std::size_t>(n) > kMaxScriptBytes) {
      error = name + ": longer than " + std::to_string(kMaxScriptBytes >> 20) +
              " MiB, which no key script is";
      return false;
    }
    const std::size_t from = text.size();
    text.append(chunk, static_cast<std::size_t>(n));
    for (std::size_t eol = text.find('\n', from); eol != std::string::npos;
         eol = text.find('\n', eol + 1)) {
      if (eol - line_start > kMaxLineBytes) break;
      line_start = eol + 1;
      ++lines;
    }
    // A line too long fails as soon as it is seen, whatever follows it.
    const std::size_t end = text.find('\n', line_start);
    if ((end == std::string::npos ? text.size() : end) - line_start > kMaxLineBytes) {
      error = name + ": line " + std::to_string(lines) + " is longer than " +
              std::to_string(kMaxLineBytes) + " bytes, which no key script's is ('" +
              visible(std::string_view(text).substr(line_start)) + "')";
      return false;
    }
  }
}

}  // namespace

bool read_script_text(int fd, const std::string& name, std::string& text, std::string& error) {
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    error = name + ": it is a directory, not a key script";
    return false;
  }
  return read_script([fd](char* to, std::size_t size) { return ::read(fd, to, size); }, name, text,
                     error);
}

bool read_script_bytes(std::string_view bytes, const std::string& name, std::string& text,
                       std::string& error) {
  return read_script(
      [&bytes](char* to, std::size_t size) {
        const std::size_t n = std::min(size, bytes.size());
        std::memcpy(to, bytes.data(), n);
        bytes.remove_prefix(n);
        return static_cast<ssize_t>(n);
      },
      name, text, error);
}

bool read_script_file(const std::string& path, std::string& text, std::string& error) {
  // O_NOCTTY keeps a terminal opened by this path from becoming the controlling one, and O_CLOEXEC
  // keeps the descriptor out of programs started meanwhile.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  // The message is complete before the close, so a change of errno there cannot alter it.
  // read_script_text leaves the descriptor open for its caller.
  const bool read = read_script_text(fd, path, text, error);
  ::close(fd);
  return read;
}

std::optional<Key> key_from_token(std::string_view token) {
  for (const auto& named : kNamedKeys)
    if (named.name == token) return named.key;
  for (const auto& [prefix, extended] : {std::pair{"ext:", true}, std::pair{"code:", false}}) {
    const std::string_view p = prefix;
    if (token.substr(0, p.size()) == p) {
      const auto n = parse_number(token.substr(p.size()), 255);
      // A known prefix with a bad number, such as ext:256, is an unknown key; no other form is
      // tried.
      if (!n) return std::nullopt;
      return Key{static_cast<std::uint8_t>(*n), extended};
    }
  }
  if (token.size() == 1 && token[0] > 0x20 && token[0] < 0x7F)
    return Key{static_cast<std::uint8_t>(token[0]), false};
  return std::nullopt;
}

std::string key_token(Key key) {
  for (const auto& named : kNamedKeys)
    if (named.key == key) return std::string(named.name);
  // Must come before the printable test, or an extended key with code 97 would be written as a and
  // read back as the letter.
  if (key.extended) return "ext:" + std::to_string(key.code);
  if (key.code > 0x20 && key.code < 0x7F) return std::string(1, static_cast<char>(key.code));
  return "code:" + std::to_string(key.code);
}

std::string key_lines(const std::vector<ScriptedKey>& keys) {
  std::string out;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i == 0 || keys[i].at_ms != keys[i - 1].at_ms)
      out += (i == 0 ? "" : "\n") + std::to_string(keys[i].at_ms);
    out += ' ' + key_token(keys[i].key);
  }
  return keys.empty() ? out : out + '\n';
}

// Hours are not wrapped at 24. 3723004 ms gives 1:02:03.004.
std::string clock_text(std::uint64_t ms) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%llu:%02u:%02u.%03u",
                static_cast<unsigned long long>(ms / 3'600'000),
                static_cast<unsigned>(ms / 60'000 % 60), static_cast<unsigned>(ms / 1000 % 60),
                static_cast<unsigned>(ms % 1000));
  return buf;
}

std::string minutes_text(std::uint64_t ms) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%llu:%02u.%03u", static_cast<unsigned long long>(ms / 60'000),
                static_cast<unsigned>(ms / 1000 % 60), static_cast<unsigned>(ms % 1000));
  return buf;
}

bool parse_key_script(std::string_view text, std::vector<ScriptedKey>& keys, std::string& error,
                      std::vector<ScreenMark>* marks, std::vector<int>* not_marks) {
  // Arrival times stay far below any overflow of the virtual clock.
  constexpr std::uint64_t kMaxTime = 1ull << 53;
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  std::uint64_t previous = 0;
  int number = 0;
  std::optional<ScreenMark> mark;  // a screen line waiting for its key line
  while (!text.empty()) {
    ++number;
    const std::size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
    const auto fail = [&](const std::string& why) {
      error = "line " + std::to_string(number) + ": " + why;
      return false;
    };
    if (line.size() > kMaxLineBytes)
      return fail("longer than " + std::to_string(kMaxLineBytes) +
                  " bytes, which no key script's line is");
    // The line's tokens, as a stream reads words: runs of anything but white space.
    const auto next_token = [&]() {
      const std::size_t start = std::min(line.find_first_not_of(kSpace), line.size());
      line.remove_prefix(start);
      const std::size_t end = std::min(line.find_first_of(kSpace), line.size());
      const std::string_view token = line.substr(0, end);
      line.remove_prefix(end);
      return token;
    };
    std::string_view token = next_token();
    if (token == "#" && marks != nullptr) {
      const std::string_view screen = next_token(), hex = next_token(), rest = next_token();
      if (const auto crc = screen_mark(screen, hex, rest))
        mark = ScreenMark{0, *crc, number};
      else if (screen == "screen" && not_marks != nullptr)
        not_marks->push_back(number);
      continue;
    }
    if (token.empty() || token[0] == '#') continue;
    const auto at = parse_number(token, kMaxTime);
    if (!at) return fail("bad time '" + visible(token) + "' (a non-negative whole number of ms)");
    if (*at < previous) return fail("time " + visible(token) + " is before the previous line's");
    previous = *at;
    if (mark) {
      mark->first_key = keys.size();
      marks->push_back(*mark);
      mark.reset();
    }
    int count = 0;
    for (token = next_token(); !token.empty(); token = next_token()) {
      const auto key = key_from_token(token);
      if (!key) return fail("unknown key '" + visible(token) + "'");
      keys.push_back({*at, *key});
      ++count;
    }
    if (count == 0) return fail("a time with no key");
  }
  return true;
}

bool parse_key_script(std::istream& in, std::vector<ScriptedKey>& keys, std::string& error,
                      std::vector<ScreenMark>* marks) {
  // The keys and marks hold values, not views into this text, so it may go when the function
  // returns.
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) {
    error = "cannot read the script";
    return false;
  }
  return parse_key_script(std::string_view(text), keys, error, marks);
}

}  // namespace platform::script
