#include "platform/web/key_map.h"

#include "platform/pc_keys.h"
#include "screen/cp866.h"

namespace platform::web {
namespace {

// KeyboardEvent.key names of the keys without a character.
struct Named {
  std::string_view key;
  Key code;
};
constexpr Named kNamed[] = {
    {"ArrowUp", pc::kUp},     {"ArrowDown", pc::kDown},
    {"ArrowLeft", pc::kLeft}, {"ArrowRight", pc::kRight},
    {"Home", pc::kHome},      {"End", pc::kEnd},
    {"PageUp", pc::kPageUp},  {"PageDown", pc::kPageDown},
    {"Insert", pc::kInsert},  {"Delete", pc::kDelete},
    {"F1", pc::kF1},          {"F2", pc::kF2},
    {"F3", pc::kF3},          {"F4", pc::kF4},
    {"F6", pc::kF6},          {"F7", pc::kF7},
    {"F8", pc::kF8},          {"F9", pc::kF9},
    {"F10", pc::kF10},        {"Escape", pc::kEscape},
    {"Enter", pc::kEnter},    {"Backspace", pc::kBackspace},
};

// The one code point of a UTF-8 string, or nothing when it holds more (or is malformed).
std::optional<char32_t> single_code_point(std::string_view s) {
  if (s.empty()) return std::nullopt;
  const auto [c, length] = screen::next_utf8(s, 0);
  if (length != s.size() || (c == 0xFFFD && length == 1)) return std::nullopt;
  return c;
}

std::optional<Key> game_key_of(std::string_view key, std::string_view code, unsigned modifiers) {
  const bool ctrl = modifiers & kCtrl;
  const bool alt = modifiers & kAlt;
  const bool meta = modifiers & kMeta;
  const bool shift = modifiers & kShift;

  // The break check: Ctrl+C on the key where C is (whatever the layout puts there), Ctrl+Break.
  if (ctrl && !alt && !meta && ((code == "KeyC" && !shift) || key == "Cancel")) {
    return pc::kBreak;
  }
  const auto character = single_code_point(key);
  const bool alt_graph = ctrl && alt && !meta && character && *character >= 0x20;
  if ((ctrl || alt || meta) && !alt_graph) return std::nullopt;

  if (key == "Tab") return shift ? pc::kShiftTab : pc::kTab;
  for (const Named& n : kNamed)
    if (key == n.key) return n.code;
  if (!character || *character < 0x20) return std::nullopt;
  const auto byte = screen::unicode_to_cp866(*character);
  if (!byte) return std::nullopt;
  return Key{*byte, false};
}

}  // namespace

Press key_from_event(std::string_view key, std::string_view code, unsigned modifiers) {
  if (key == "F11" && (modifiers & (kCtrl | kAlt | kMeta)) == 0)
    return Press::own_key(OwnKey::kFullScreen);
  const auto game = game_key_of(key, code, modifiers);
  return game ? Press::game(*game) : Press{};
}

}  // namespace platform::web
