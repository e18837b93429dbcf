// The web page's key map: browser keyboard events to the PC keyboard's codes, and which keys
// stay with the browser.
#include <gtest/gtest.h>

#include <optional>

#include "platform/web/key_map.h"

namespace {

using platform::Key;
using platform::web::kAlt;
using platform::web::kCtrl;
using platform::web::key_from_event;
using platform::web::kMeta;
using platform::web::kShift;

struct Case {
  const char* key;
  const char* code;
  unsigned modifiers;
  std::optional<Key> expected;
};

void check(const Case& c) {
  EXPECT_EQ(key_from_event(c.key, c.code, c.modifiers).game_key(), c.expected)
      << "key '" << c.key << "' code " << c.code << " modifiers " << c.modifiers;
}

TEST(WebKeyMap, KeysWithoutACharacterAreExtendedWithTheirScanCodes) {
  const Case kCases[] = {
      {"ArrowUp", "ArrowUp", 0, Key{72, true}},
      {"ArrowLeft", "ArrowLeft", 0, Key{75, true}},
      {"ArrowRight", "ArrowRight", 0, Key{77, true}},
      {"ArrowDown", "ArrowDown", 0, Key{80, true}},
      // The keypad without Num Lock sends the same keys; Shift changes nothing, as in the
      // terminal.
      {"ArrowDown", "Numpad2", 0, Key{80, true}},
      {"ArrowUp", "ArrowUp", kShift, Key{72, true}},
      {"Home", "Home", 0, Key{71, true}},
      {"End", "End", 0, Key{79, true}},
      {"PageUp", "PageUp", 0, Key{73, true}},
      {"PageDown", "PageDown", 0, Key{81, true}},
      {"Insert", "Insert", 0, Key{82, true}},
      {"Delete", "Delete", 0, Key{83, true}},
      {"F1", "F1", 0, Key{59, true}},
      {"F4", "F4", 0, Key{62, true}},
      {"F6", "F6", 0, Key{64, true}},
      {"F10", "F10", kShift, Key{68, true}},
  };
  for (const auto& c : kCases) check(c);
}

TEST(WebKeyMap, NamedKeysAndCharactersAreTheirCodes) {
  const Case kCases[] = {
      {"Escape", "Escape", 0, Key{27, false}},
      {"Enter", "Enter", 0, Key{13, false}},
      {"Enter", "NumpadEnter", 0, Key{13, false}},
      {"Tab", "Tab", 0, Key{9, false}},
      {"Tab", "Tab", kShift, Key{15, true}},  // the PC's extended Shift+Tab
      {"Backspace", "Backspace", 0, Key{8, false}},
      {" ", "Space", 0, Key{32, false}},
      {"7", "Digit7", 0, Key{'7', false}},
      {"7", "Numpad7", 0, Key{'7', false}},
      {"a", "KeyA", 0, Key{'a', false}},
      {"A", "KeyA", kShift, Key{'A', false}},
      // The capitals that steer like the arrows, as the layout gives them.
      {"H", "KeyH", kShift, Key{'H', false}},
      {"%", "Digit5", kShift, Key{'%', false}},
      // A Russian layout: the code page's letters.
      {"ж", "Semicolon", 0, Key{0xA6, false}},
      {"Ж", "Semicolon", kShift, Key{0x86, false}},
      {"ё", "Backquote", 0, Key{0xF1, false}},
      // AltGr, which some systems report as Ctrl+Alt, typing a character.
      {"@", "KeyQ", kCtrl | kAlt, Key{'@', false}},
  };
  for (const auto& c : kCases) check(c);
}

TEST(WebKeyMap, CtrlCAndCtrlBreakAreTheBreakCheck) {
  const Case kCases[] = {
      {"c", "KeyC", kCtrl, Key{3, false}},
      // The key where C is, whatever the layout makes of it.
      {"с", "KeyC", kCtrl, Key{3, false}},
      {"Cancel", "Pause", kCtrl, Key{3, false}},
  };
  for (const auto& c : kCases) check(c);
}

TEST(WebKeyMap, TheBrowsersKeysAndNonKeysAreLeftAlone) {
  const Case kCases[] = {
      {"F5", "F5", 0, std::nullopt},                   // reload
      {"F11", "F11", 0, std::nullopt},                 // full screen
      {"F12", "F12", 0, std::nullopt},                 // developer tools
      {"r", "KeyR", kCtrl, std::nullopt},              // reload
      {"w", "KeyW", kCtrl, std::nullopt},              // close the tab
      {"C", "KeyC", kCtrl | kShift, std::nullopt},     // the developer tools' picker
      {"ArrowLeft", "ArrowLeft", kAlt, std::nullopt},  // back
      {"ArrowUp", "ArrowUp", kCtrl, std::nullopt},
      {"a", "KeyA", kMeta, std::nullopt},
      {"c", "KeyC", kCtrl | kMeta, std::nullopt},
      {"Shift", "ShiftLeft", kShift, std::nullopt},
      {"Control", "ControlLeft", kCtrl, std::nullopt},
      {"CapsLock", "CapsLock", 0, std::nullopt},
      {"Dead", "BracketLeft", 0, std::nullopt},
      {"Unidentified", "", 0, std::nullopt},
      {"Clear", "Numpad5", 0, std::nullopt},
      {"Pause", "Pause", 0, std::nullopt},
      {"", "", 0, std::nullopt},
      // Not in code page 866, or more than one character (an input method's text).
      {"€", "KeyE", 0, std::nullopt},
      {"ab", "KeyA", 0, std::nullopt},
      {"\xC3", "KeyA", 0, std::nullopt},          // malformed UTF-8
      {"\xC1\x81", "KeyA", 0, std::nullopt},      // 'A' in too long a form
      {"\xED\xA0\x80", "KeyA", 0, std::nullopt},  // a surrogate
      {"\xEF\xBF\xBD", "KeyA", 0, std::nullopt},  // U+FFFD itself: no key of code page 866
  };
  for (const auto& c : kCases) check(c);
}

}  // namespace
