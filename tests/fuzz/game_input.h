// The game fuzzer's input: one byte per step of a key script. The low five bits pick a key from
// a table of the ones the game tells apart (or none: a step of time only), the high three bits
// the time since the previous step. Any byte string is a valid script, and any script of table
// keys can be written as one, so real games serve as seeds. An input may also begin with a
// header that starts the run at a later level (Start, below).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/stages.h"
#include "platform/key_queue.h"
#include "platform/live/run_outcome.h"
#include "platform/script/key_script.h"
#include "replay/replay.h"
#include "test_support/invariants.h"

namespace game_input {

// Index 0 is no key. Steering (arrows and the capital letters that share their codes), the two
// ways out of play, digits for the prompts, keys that change nothing, and the codes with a
// meaning of their own: 0 (getch is called once more in play), 27 as an extended key's second
// code (leaves play like Escape), codes above 127 (negative in the game's 8-bit sim).
inline constexpr std::array<std::optional<platform::Key>, 32> kKeys = {{
    std::nullopt,   {{72, true}},   {{80, true}},   {{75, true}},   {{77, true}},   {{'H', false}},
    {{'K', false}}, {{'M', false}}, {{'P', false}}, {{27, false}},  {{3, false}},   {{'1', false}},
    {{'5', false}}, {{'9', false}}, {{'0', false}}, {{'3', false}}, {{'7', false}}, {{'a', false}},
    {{'h', false}}, {{13, false}},  {{' ', false}}, {{27, true}},   {{59, true}},   {{0, true}},
    {{0, false}},   {{200, false}}, {{71, true}},   {{133, true}},  {{'z', false}}, {{255, true}},
    {{128, false}}, {{'m', false}},
}};

// Milliseconds before a step, by the top three bits: from keys in the same instant over one
// tick at speed 9 (5 + 34 ms) and at speed 1 (5 + 146 ms) to long waits.
inline constexpr std::array<std::uint32_t, 8> kGaps = {0, 1, 5, 20, 39, 151, 1000, 5000};

// Steps past this much virtual time are dropped, so one input cannot play for long: a snake
// without keys runs into the frame within 78 ticks.
inline constexpr std::uint64_t kMaxScriptMs = 5 * 60 * 1000;

inline std::vector<platform::script::ScriptedKey> decode(const std::uint8_t* data,
                                                         std::size_t size) {
  std::vector<platform::script::ScriptedKey> keys;
  std::uint64_t at = 0;
  for (std::size_t i = 0; i < size; ++i) {
    at += kGaps[data[i] >> 5];
    if (at > kMaxScriptMs) break;
    if (const auto& key = kKeys[data[i] & 31]) keys.push_back({at, *key});
  }
  return keys;
}

// The bytes of a script whose keys are all in the table (nothing when one is not), in time
// order: each gap is made of the largest steps that fit, the last one carrying the key.
inline std::optional<std::vector<std::uint8_t>> encode(
    const std::vector<platform::script::ScriptedKey>& keys) {
  std::vector<std::uint8_t> out;
  std::uint64_t at = 0;
  for (const auto& k : keys) {
    std::size_t index = 0;
    while (index < kKeys.size() && kKeys[index] != k.key) ++index;
    if (index == 0 || index == kKeys.size() || k.at_ms < at || k.at_ms > kMaxScriptMs)
      return std::nullopt;
    std::uint64_t gap = k.at_ms - at;
    for (;;) {
      std::size_t g = kGaps.size() - 1;
      while (kGaps[g] > gap) --g;
      if (kGaps[g] == gap) {
        out.push_back(static_cast<std::uint8_t>(g << 5 | index));
        break;
      }
      out.push_back(static_cast<std::uint8_t>(g << 5));  // time only
      gap -= kGaps[g];
    }
    at = k.at_ms;
  }
  return out;
}

// A key as a script token (key_script.h), for writing an input out as a readable script.
inline std::string token(const platform::Key& key) {
  if (key.extended) {
    switch (key.code) {
      case 72:
        return "up";
      case 80:
        return "down";
      case 75:
        return "left";
      case 77:
        return "right";
      default:
        return "ext:" + std::to_string(key.code);
    }
  }
  switch (key.code) {
    case 27:
      return "esc";
    case 3:
      return "ctrl-c";
    case 13:
      return "enter";
    case 32:
      return "space";
    default:
      if (key.code > 0x20 && key.code < 0x7F) return std::string(1, static_cast<char>(key.code));
      return "code:" + std::to_string(key.code);
  }
}

// The input as a key script: one line per arrival time.
inline std::string to_script(const std::vector<platform::script::ScriptedKey>& keys) {
  std::string out;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i == 0 || keys[i].at_ms != keys[i - 1].at_ms)
      out += (i == 0 ? "" : "\n") + std::to_string(keys[i].at_ms);
    out += " " + token(keys[i].key);
  }
  return out.empty() ? out : out + "\n";
}

// A whole run of the game on a script with the invariant checker after every tick. The run stops
// at the first violation, or after max_ticks ticks of play.
// Where a run begins. Level 0: the whole game from its first screen, all of it played by the
// script. Levels 2 to 9: straight at that level's start gate, with the settings and the random
// seed given, the game's stages driven as its main drives them: no input of a few kilobytes
// plays its way to the later levels and their walls.
struct Start {
  int level = 0;
  int koeff = 0;
  int speed = 0;
  std::uint16_t seed = 0;
};

// An input whose first byte is kLevelStart or more starts at level 2 + (byte & 7); its second
// byte gives the difficulty and the speed, the next two the seed. Any other input is a script
// of the whole game.
inline constexpr std::uint8_t kLevelStart = 0xF8;
inline constexpr std::size_t kLevelHeader = 4;

struct Input {
  Start start;
  std::vector<platform::script::ScriptedKey> keys;
};

inline Input decode_input(const std::uint8_t* data, std::size_t size) {
  Input in;
  if (size >= kLevelHeader && data[0] >= kLevelStart) {
    in.start.level = 2 + (data[0] & 7);
    in.start.koeff = 1 + data[1] % 9;
    in.start.speed = 1 + data[1] / 9 % 9;
    in.start.seed = static_cast<std::uint16_t>(data[2] | data[3] << 8);
    data += kLevelHeader;
    size -= kLevelHeader;
  }
  in.keys = decode(data, size);
  return in;
}

inline std::optional<std::vector<std::uint8_t>> encode_input(const Input& in) {
  auto script = encode(in.keys);
  if (!script) return std::nullopt;
  std::vector<std::uint8_t> out;
  if (in.start.level >= 2) {
    out = {static_cast<std::uint8_t>(kLevelStart | (in.start.level - 2)),
           static_cast<std::uint8_t>(in.start.koeff - 1 + 9 * (in.start.speed - 1)),
           static_cast<std::uint8_t>(in.start.seed & 0xFF),
           static_cast<std::uint8_t>(in.start.seed >> 8)};
  } else if (!script->empty() && script->front() >= kLevelStart) {
    out.push_back(0);  // a step of no time and no key, so the script is not read as a level start
  }
  out.insert(out.end(), script->begin(), script->end());
  return out;
}

// Plays a prepared run from its start until the game's main returns or the script runs dry;
// the end goes to result.end as replay::play reports it.
inline void play(replay::Result& result, const Start& start, const game::TickHook& hook) {
  if (start.level < 2) return replay::play(result, hook);
  platform::Console& con = *result.console;
  result.end = "exit";
  try {
    game::State s;
    s.lev = static_cast<std::int8_t>(start.level);
    s.koeff = static_cast<std::int8_t>(start.koeff);
    s.speed = static_cast<std::int16_t>(start.speed);
    s.life = 3;
    con.srand(start.seed);
    // The game's main from a level start: the next level after a cleared one, the same level
    // again after a crash while a life is left.
    for (;;) {
      if (game::level_start(con, s) == game::LevelStartEnd::kVictory) return;
      const game::PlayEnd end = game::play_loop(con, s, hook);
      if (end == game::PlayEnd::kEscape) return;
      if (end == game::PlayEnd::kCrash) {
        game::crash_sequence(con, s);
        if (--s.life == -1) return;
      }
    }
  } catch (const platform::RunEnded& ended) {
    result.end = platform::live::end_word(ended.reason);
  }
}

// A whole run on an input with the invariant checker after every tick. The run stops at the
// first violation, or after max_ticks ticks of play.
struct CheckedRun {
  std::string end;  // "exit", "break", "blocked", "ticks" at the cap, or "violation"
  std::optional<std::string> violation;  // the first invariant broken
  long long ticks = 0;
  int max_level = 0;
  int max_dlin = 0;
  long long gap_cells = 0;
  replay::Result result;
};

inline CheckedRun play_checked(const Input& in, long long max_ticks) {
  CheckedRun run;
  run.result = replay::prepare(in.keys);
  test_support::invariants::Checker checker;
  bool capped = false;
  play(run.result, in.start, [&](const game::State& s, platform::Console& con) {
    run.violation = checker.check(s, con);
    run.max_level = std::max<int>(run.max_level, s.lev);
    run.max_dlin = std::max<int>(run.max_dlin, s.dlin);
    if (run.violation || checker.ticks() >= max_ticks) {
      capped = !run.violation;
      throw platform::RunEnded{platform::EndReason::kExit};
    }
  });
  run.end = capped ? "ticks" : run.violation ? "violation" : run.result.end;
  run.ticks = checker.ticks();
  run.gap_cells = checker.gap_cells();
  return run;
}

inline CheckedRun play_checked(std::vector<platform::script::ScriptedKey> keys,
                               long long max_ticks) {
  return play_checked(Input{{}, std::move(keys)}, max_ticks);
}

}  // namespace game_input
