// Runs the game on a key script in virtual time and answers questions about the end state. A
// script or a text the test got wrong is thrown as std::invalid_argument, which fails the test.
#pragma once

#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/script/key_script.h"
#include "replay/replay.h"
#include "screen/buffer.h"
#include "test_support/glyphs.h"

namespace test_support {

// What a test sees after each completed tick of play, and what it may do there.
struct Tick {
  int number;  // 1 for the first tick of the run
  const game::State& s;
  platform::Console& con;
  platform::script::ScriptHost& host;

  // A key that arrives now, so the next tick reads it.
  void press(std::string_view token) const {
    const auto key = platform::script::key_from_token(token);
    if (!key) throw std::invalid_argument("no key is called " + std::string(token));
    host.feed(*key);
  }
  // A crab drawn as the game draws one, at (x, y) and (x + 1, y).
  void crab(int x, int y) const {
    con.printchar(static_cast<std::int8_t>(glyphs::kCrabLeft), static_cast<std::int8_t>(x),
                  static_cast<std::int8_t>(y), 14, 1);
    con.printchar(static_cast<std::int8_t>(glyphs::kCrabRight), static_cast<std::int8_t>(x + 1),
                  static_cast<std::int8_t>(y), 14, 1);
  }
  std::uint8_t ch(int x, int y) const { return con.cells().char_at(x, y); }
};
using Watcher = std::function<void(const Tick&)>;

class Replay {
 public:
  explicit Replay(std::string_view script, std::int32_t seconds = 0, Watcher watch = {}) {
    std::istringstream in{std::string(script)};
    std::vector<platform::script::ScriptedKey> keys;
    std::string error;
    if (!platform::script::parse_key_script(in, keys, error))
      throw std::invalid_argument("bad key script: " + error);
    result_ = replay::prepare(std::move(keys), seconds);
    int ticks = 0;
    game::TickHook hook;
    if (watch)
      hook = [&](const game::State& s, platform::Console& con) {
        watch(Tick{++ticks, s, con, *result_.host});
      };
    replay::play(result_, hook);
  }

  const std::string& end() const { return result_.end; }
  const platform::Console& con() const { return *result_.console; }
  const platform::script::ScriptHost& host() const { return *result_.host; }
  std::uint64_t clock() const { return host().clock_ms(); }
  std::uint8_t ch(int x, int y) const { return con().cells().char_at(x, y); }
  std::uint8_t attr(int x, int y) const { return con().cells().attr_at(x, y); }
  // The character bytes of cells x..x+n-1 of row y.
  std::string bytes(int x, int y, int n) const {
    std::string out;
    for (int i = 0; i < n; ++i) out += static_cast<char>(ch(x + i, y));
    return out;
  }
  // Cells of the playfield holding glyph.
  int count(std::uint8_t glyph) const {
    int n = 0;
    for (int y = 0; y < screen::kRows; ++y)
      for (int x = 0; x < screen::kColumns; ++x) n += ch(x, y) == glyph;
    return n;
  }
  const std::vector<platform::script::ToneCall>& tones() const { return host().tones(); }
  // Number of sound() calls at hz.
  int sounds_at(std::uint16_t hz) const {
    int n = 0;
    for (const auto& t : tones()) n += t.is_sound && t.hz == hz;
    return n;
  }

 private:
  replay::Result result_;
};

// Code page 866 bytes of a UTF-8 literal, for comparing with screen cells.
std::string cp866(std::string_view utf8);

}  // namespace test_support
