// The game as a web page, compiled to WebAssembly: the functions the page's script calls.
//
// zmyrk_replay is zmyrk-replay inside the page: the same key script parser, the same virtual-time
// run and the same JSON, so the browser and the native tool agree byte for byte. It runs on its
// own host and console; a live game asleep in a delay or a key wait is not touched by it.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "platform/script/key_script.h"
#include "replay/replay.h"

namespace {

std::string g_replay_out;  // the last answer, read by the page before the next call

}  // namespace

extern "C" {

// Replays `script` (UTF-8 key script text) with the clock starting at `seconds`. Returns the JSON
// object zmyrk-replay --time SECONDS prints and sets *ok to 1, or the parser's "line N: why" with
// *ok 0. The text stays valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* zmyrk_replay(const char* script, std::int32_t seconds, int* ok) {
  std::istringstream in(script);
  std::vector<platform::ScriptedKey> keys;
  std::string error;
  if (!platform::parse_key_script(in, keys, error)) {
    *ok = 0;
    g_replay_out = error;
    return g_replay_out.c_str();
  }
  const auto result = replay::run(std::move(keys), seconds);
  *ok = 1;
  g_replay_out = replay::to_json(result);
  return g_replay_out.c_str();
}

}  // extern "C"

int main() {
  return 0;
}
