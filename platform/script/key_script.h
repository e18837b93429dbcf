// Key scripts: the keys of a run with their arrival times in virtual milliseconds.
//
//   # comment
//   0     right          <- TIME KEY [KEY ...]
//   1200  5 5 up ext:59 code:200
#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/key_queue.h"

namespace platform::script {

struct ScriptedKey {
  std::uint64_t at_ms = 0;
  Key key;
};

// The key a script token names (arrows, extended keys, function keys, named single-code keys,
// ext:N, code:N, or one printable ASCII character), or nothing for an unknown token.
std::optional<Key> key_from_token(std::string_view token);
// The token a script writes for a key (a recording's): key_from_token gives the key back.
std::string key_token(Key key);

// Parses a whole script. On a malformed line returns false with "line N: why" in error.
bool parse_key_script(std::string_view text, std::vector<ScriptedKey>& keys, std::string& error);
// The same, read from a stream to its end.
bool parse_key_script(std::istream& in, std::vector<ScriptedKey>& keys, std::string& error);

}  // namespace platform::script
