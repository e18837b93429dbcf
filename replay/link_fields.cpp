#include <array>
#include <charconv>
#include <cstdint>
#include <vector>

#include "platform/script/key_script.h"
#include "replay/link.h"

namespace replay {
namespace {

// Each byte's value in kBase64Url, or -1.
constexpr std::array<std::int8_t, 256> kBase64UrlValues = [] {
  std::array<std::int8_t, 256> values{};
  values.fill(-1);
  for (std::size_t i = 0; i < kBase64Url.size(); ++i)
    values[static_cast<unsigned char>(kBase64Url[i])] = static_cast<std::int8_t>(i);
  return values;
}();

bool from_base64url(std::string_view text, std::string& out) {
  if (text.size() % 4 == 1) return false;
  out.reserve(out.size() + text.size() / 4 * 3 + 2);
  std::uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    const int value = kBase64UrlValues[static_cast<unsigned char>(c)];
    if (value < 0) return false;
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return true;
}

}  // namespace

bool read_link_fields(std::string_view link, std::string& bytes, std::uint32_t& seconds,
                      std::string& why) {
  const std::size_t hash = link.find('#');
  if (hash == std::string_view::npos) {
    why = "it is no link: there is no '#' in it";
    return false;
  }
  std::string_view fragment = link.substr(hash + 1);
  std::string_view keys, time;
  bool has_keys = false, has_time = false;
  while (!fragment.empty()) {
    const std::size_t amp = fragment.find('&');
    const std::string_view field = fragment.substr(0, amp);
    fragment = amp == std::string_view::npos ? std::string_view{} : fragment.substr(amp + 1);
    const std::size_t eq = field.find('=');
    const std::string_view name = field.substr(0, eq);
    const std::string_view value = eq == std::string_view::npos ? "" : field.substr(eq + 1);
    if (name == "keys" && !has_keys) keys = value, has_keys = true;
    if (name == "time" && !has_time) time = value, has_time = true;
  }
  if (!has_keys) {
    why = "it is no link to a game: there are no keys after its '#'";
    return false;
  }
  seconds = 0;
  if (has_time) {
    const auto [end, ec] = std::from_chars(time.data(), time.data() + time.size(), seconds);
    if (time.empty() || time[0] == '-' || time[0] == '+' || ec != std::errc{} ||
        end != time.data() + time.size()) {
      why = "its time is not a whole second from 0 to 4294967295";
      return false;
    }
  }
  if (!from_base64url(keys, bytes)) {
    why = "its keys are not base64url text";
    return false;
  }
  return true;
}

std::string game_id_text(std::string_view text, std::uint32_t seconds) {
  // The keys as the script's own writer puts them: one game however its lines were spaced or
  // ended (a board saved with CRLF, a space more) is one game, and a duplicate of itself.
  std::vector<platform::script::ScriptedKey> keys;
  std::string error;
  std::string material;
  if (platform::script::parse_key_script(text, keys, error)) {
    material = platform::script::key_lines(keys);
  } else {
    while (!text.empty()) {  // no game: its lines as they are
      const std::size_t nl = text.find('\n');
      const std::string_view line = text.substr(0, nl);
      text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
      const std::size_t first = line.find_first_not_of(" \t\r\f\v");
      if (first == std::string_view::npos || line[first] == '#') continue;
      material += line;
      material += '\n';
    }
  }
  material += "time " + std::to_string(seconds) + "\n";
  return material;
}

}  // namespace replay
