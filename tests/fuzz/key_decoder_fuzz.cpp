// Throws arbitrary terminal input at the key decoder, cut into reads at times taken from the
// input itself, and checks what reaches the game is well formed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/terminal/key_decoder.h"

namespace {

using platform::Key;
using platform::terminal::KeyDecoder;

void check(bool ok) {
  if (!ok) std::abort();
}

void check_keys(const std::vector<Key>& keys) {
  for (const Key& k : keys) {
    check(k.code <= 0xFF);
    // An extended key of code 0, or a plain 0, would leave getch out of step with the game.
    check(k.code != 0);
    if (!k.extended) check(k.code != '\n');  // line feed always reaches the game as Enter
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // The whole input in one read, then silence.
  KeyDecoder whole;
  std::vector<Key> whole_keys;
  whole.feed(bytes, 0, whole_keys);
  whole.tick(1000, whole_keys);
  check(!whole.pending());
  check_keys(whole_keys);
  const platform::OwnKeySet whole_own = whole.take_own_keys();

  // The same input cut into reads. A read's length and the pause before the next one come from
  // the bytes it starts with, so the fuzzer steers both; pauses reach past the Escape timeout.
  KeyDecoder split;
  std::vector<Key> split_keys;
  std::vector<Key> late_keys;
  KeyDecoder late;
  std::uint64_t now = 0;
  std::uint64_t late_now = 0;
  platform::OwnKeySet split_own;
  for (std::size_t pos = 0; pos < size;) {
    const std::uint8_t head = data[pos];
    const std::size_t len = std::min<std::size_t>(1 + head % 13, size - pos);
    const std::string_view chunk = bytes.substr(pos, len);
    pos += len;

    // Reads close together (under the timeout) must decode exactly as one read does.
    split.feed(chunk, now, split_keys);
    const platform::OwnKeySet own = split.take_own_keys();
    for (const platform::OwnKey key : {platform::OwnKey::kSuspend, platform::OwnKey::kQuit})
      if (own.has(key)) split_own.add(key);
    check(split.held_bytes() <= KeyDecoder::kMaxSequence);
    const std::int64_t wait = split.timeout_ms(now);
    check(wait >= -1 && wait <= static_cast<std::int64_t>(KeyDecoder::kEscapeTimeoutMs));
    check((wait == -1) == !split.pending());
    now += (head >> 4) % 25;
    split.tick(now, split_keys);

    // Reads with pauses of 0..63 ms: timeouts fire in the middle of sequences.
    late.feed(chunk, late_now, late_keys);
    check(late.held_bytes() <= KeyDecoder::kMaxSequence);
    late_now += (head * 7 + data[pos - 1]) % 64;
    late.tick(late_now, late_keys);
    check(late.timeout_ms(late_now) != 0);  // whatever was due has been resolved
  }
  split.tick(now + 1000, split_keys);
  late.tick(late_now + 1000, late_keys);
  check(!split.pending() && split.timeout_ms(now + 1000) == -1);
  check(!late.pending() && late.timeout_ms(late_now + 1000) == -1);
  check(split_keys == whole_keys);
  // Suspend and quit are seen however the reads split them, and never as the game's keys.
  check(split_own == whole_own);
  check_keys(late_keys);
  return 0;
}
