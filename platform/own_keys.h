// The front ends' own keys: the keys that never reach the game, whatever reads them (the
// terminal's decoder, the window's key map, the page's key map, a gamepad's). Every key reader
// turns what it reads into a Press: a key for the game (platform/pc_keys.h), one of these, or
// nothing. What each own key does is decided once, by the live core's table
// (platform/live/own_key_actions.h), so a new own key is a name here, a row per reader that has
// it, a row of that table and a row of tests/key_agreement_test.cpp.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/key_queue.h"
#include "platform/pc_keys.h"

namespace platform {

enum class OwnKey : std::uint8_t {
  // Whenever the front end has them.
  kQuit,        // the terminal's Ctrl+\: the run ends at once, the program with status 0
  kSuspend,     // the terminal's Ctrl+Z: the game held, the process stopped until continued
  kFullScreen,  // the window's F11 and Alt+Enter, the page's F11 (the browser's own)
  // The player's, while a demo plays (player_key below).
  kPause,        // pause, or play on from where it stands
  kBackSeconds,  // 5 s back
  kOnSeconds,    // 5 s on
  kBackMinute,   // 1 min back
  kOnMinute,     // 1 min on
  kToStart,      // the demo's first moment
  kToEnd,        // the demo's last moment
  kFaster,       // twice the speed, up to 16 times
  kSlower,       // half the speed, down to a quarter
  kPlayOn,       // the viewer plays on from here, a game of their own
};
inline constexpr int kOwnKeys = static_cast<int>(OwnKey::kPlayOn) + 1;

// What one key read gives: a key for the game, an own key, or nothing (a modifier alone, a key
// the PC had no code for, one the browser keeps).
struct Press {
  enum class Kind : std::uint8_t { kNothing, kGame, kOwn };
  Kind kind = Kind::kNothing;
  Key key{};     // for kGame
  OwnKey own{};  // for kOwn

  static constexpr Press game(Key key) { return Press{Kind::kGame, key, OwnKey{}}; }
  static constexpr Press own_key(OwnKey own) { return Press{Kind::kOwn, Key{}, own}; }
  // The game's key, if it is one.
  constexpr std::optional<Key> game_key() const {
    return kind == Kind::kGame ? std::optional<Key>(key) : std::nullopt;
  }
  friend bool operator==(const Press&, const Press&) = default;
};

// Own keys gathered between two looks (a reader that decodes a stream, the terminal's): each
// at most once, however often it came, so a flood never grows it; taken in OwnKey's order.
class OwnKeySet {
 public:
  constexpr void add(OwnKey key) { bits_ |= bit(key); }
  constexpr bool has(OwnKey key) const { return (bits_ & bit(key)) != 0; }
  constexpr bool empty() const { return bits_ == 0; }
  friend bool operator==(const OwnKeySet&, const OwnKeySet&) = default;

 private:
  static constexpr std::uint32_t bit(OwnKey key) { return 1u << static_cast<unsigned>(key); }
  std::uint32_t bits_ = 0;
};

// While a demo plays, these keys of the keyboard are the player's, not the game's (the game
// ignores the keyboard then but for Escape and Ctrl+C, which end the demo): Space pauses and
// plays, Left and Right seek 5 s, Page Up and Page Down 1 min, Home and End go to the start and
// the end, + (or =, the same key unshifted) and - set the speed, Enter plays on as the viewer's
// own game.
struct PlayerKey {
  Key key;
  OwnKey own;
};
inline constexpr PlayerKey kPlayerKeys[] = {
    {pc::kSpace, OwnKey::kPause},       {pc::kLeft, OwnKey::kBackSeconds},
    {pc::kRight, OwnKey::kOnSeconds},   {pc::kPageUp, OwnKey::kBackMinute},
    {pc::kPageDown, OwnKey::kOnMinute}, {pc::kHome, OwnKey::kToStart},
    {pc::kEnd, OwnKey::kToEnd},         {pc::plain('+'), OwnKey::kFaster},
    {pc::plain('='), OwnKey::kFaster},  {pc::plain('-'), OwnKey::kSlower},
    {pc::kEnter, OwnKey::kPlayOn},
};
// The player's own key for a key of the keyboard while a demo plays; nothing for the others.
constexpr std::optional<OwnKey> player_key(Key key) {
  for (const PlayerKey& row : kPlayerKeys)
    if (row.key == key) return row.own;
  return std::nullopt;
}

}  // namespace platform
