#include "platform/script/key_script.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <istream>
#include <iterator>

#include "platform/pc_keys.h"

namespace platform::script {
namespace {

struct NamedKey {
  std::string_view name;
  Key key;
};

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
  if (ec != std::errc{} || end != text.data() + text.size() || value > max) return std::nullopt;
  return value;
}

// The sum of a "# screen XXXXXXXX" line, its first token "#" already read.
std::optional<std::uint32_t> screen_mark(std::string_view screen, std::string_view hex,
                                         std::string_view rest) {
  if (screen != "screen" || hex.size() != 8 || !rest.empty()) return std::nullopt;
  std::uint32_t crc = 0;
  const auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), crc, 16);
  if (ec != std::errc{} || end != hex.data() + hex.size()) return std::nullopt;
  return crc;
}

}  // namespace

std::optional<Key> key_from_token(std::string_view token) {
  for (const auto& named : kNamedKeys)
    if (named.name == token) return named.key;
  for (const auto& [prefix, extended] : {std::pair{"ext:", true}, std::pair{"code:", false}}) {
    const std::string_view p = prefix;
    if (token.substr(0, p.size()) == p) {
      const auto n = parse_number(token.substr(p.size()), 255);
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
  if (key.extended) return "ext:" + std::to_string(key.code);
  if (key.code > 0x20 && key.code < 0x7F) return std::string(1, static_cast<char>(key.code));
  return "code:" + std::to_string(key.code);
}

std::string clock_text(std::uint64_t ms) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%llu:%02u:%02u.%03u",
                static_cast<unsigned long long>(ms / 3'600'000),
                static_cast<unsigned>(ms / 60'000 % 60), static_cast<unsigned>(ms / 1000 % 60),
                static_cast<unsigned>(ms % 1000));
  return buf;
}

bool parse_key_script(std::string_view text, std::vector<ScriptedKey>& keys, std::string& error,
                      std::vector<ScreenMark>* marks) {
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
      if (const auto crc = screen_mark(screen, hex, rest)) mark = ScreenMark{0, *crc, number};
      continue;
    }
    if (token.empty() || token[0] == '#') continue;
    const auto fail = [&](const std::string& why) {
      error = "line " + std::to_string(number) + ": " + why;
      return false;
    };
    const auto at = parse_number(token, kMaxTime);
    if (!at)
      return fail("bad time '" + std::string(token) + "' (a non-negative whole number of ms)");
    if (*at < previous)
      return fail("time " + std::string(token) + " is before the previous line's");
    previous = *at;
    if (mark) {
      mark->first_key = keys.size();
      marks->push_back(*mark);
      mark.reset();
    }
    int count = 0;
    for (token = next_token(); !token.empty(); token = next_token()) {
      const auto key = key_from_token(token);
      if (!key) return fail("unknown key '" + std::string(token) + "'");
      keys.push_back({*at, *key});
      ++count;
    }
    if (count == 0) return fail("a time with no key");
  }
  return true;
}

bool parse_key_script(std::istream& in, std::vector<ScriptedKey>& keys, std::string& error,
                      std::vector<ScreenMark>* marks) {
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) {
    error = "cannot read the script";
    return false;
  }
  return parse_key_script(std::string_view(text), keys, error, marks);
}

}  // namespace platform::script
