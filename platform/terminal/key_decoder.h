// Our own decoder of what a terminal sends in raw mode (no echo, no line editing), turned into
// the key codes a PC keyboard would have given: the game must not know it runs in a terminal.
//
// What comes in and what goes out:
// - Printable ASCII and C0 control codes go out as themselves, but CR and LF are both Enter (13),
//   DEL and BS are both Backspace (8), and NUL (Ctrl+Space) is dropped: a bare 0 would be taken
//   by the game as the first half of an extended key.
// - UTF-8 characters go out as their code page 866 byte (Ж as 0x86, ё as 0xF1). A character the
//   code page lacks, a stray or invalid byte, an overlong form, a surrogate or a value past
//   U+10FFFF is dropped; the byte that broke a sequence starts afresh, so no valid key is lost.
// - CSI (ESC [ ...) and SS3 (ESC O ...) sequences are read whole. Cursor and editing keys and
//   F1..F12 become extended keys with their PC scan codes, whatever modifiers the sequence
//   carries (Ctrl+Up is Up). Mouse reports, focus events, bracketed paste markers, cursor
//   position reports (ESC [ row ; column R, but ESC [ 1 ; 2..16 R is a modified F3) and every
//   sequence we do not know are dropped; a sequence longer than kMaxSequence bytes is dropped
//   whole, so a flood never grows the decoder.
// - Control strings (OSC ESC ], DCS ESC P, APC ESC _, PM ESC ^, SOS ESC X: window titles, colour
//   replies) are dropped whole, up to their BEL or ESC \, and nothing of them is kept. One also
//   ends at a C0 code a string cannot hold (Ctrl+C, say, which is then a key) or after
//   kMaxControlString bytes, when what follows is read as keys again.
// - A lone ESC is the Escape key (27) once kEscapeTimeoutMs pass with nothing after it. ESC
//   directly followed by another ESC, or by what no Alt+key starts, is the Escape key too: ESC
//   ESC [ A is Escape and then Up, as a player pressing both in one moment means. ESC before any
//   other byte is the Alt prefix, and the key goes out without the Alt: ESC x is x, ESC [ or
//   ESC O that goes no further is [ or O.
// - Ctrl+Z and Ctrl+\ are the terminal's own keys (platform/own_keys.h), suspend and quit: never
//   the game's, they are held apart (take_own_keys), wherever they come.
// - Whatever is left half done kEscapeTimeoutMs after its last byte is resolved as above or
//   dropped. Time comes only from the caller, so all of this is testable without sleeping; the
//   caller stamps each read with the time its bytes came, which is what tells an Escape and a
//   key from Alt+key.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/key_queue.h"
#include "platform/own_keys.h"

namespace platform::terminal {

class KeyDecoder {
 public:
  static constexpr std::uint64_t kEscapeTimeoutMs = 25;
  // The longest escape sequence decoded, ESC and final byte included; longer ones are dropped.
  static constexpr std::size_t kMaxSequence = 32;
  // The longest control string dropped as one, introducer and terminator included.
  static constexpr std::size_t kMaxControlString = 4096;

  // Bytes read from the terminal at now_ms; completed keys are appended to out. Input left
  // pending from an earlier call that has timed out by now_ms is resolved first.
  void feed(std::string_view bytes, std::uint64_t now_ms, std::vector<Key>& out);
  // Called when no bytes came: a lone Escape pending for 25 ms or more becomes key 27, an
  // incomplete sequence that timed out is resolved or dropped.
  void tick(std::uint64_t now_ms, std::vector<Key>& out);
  // Milliseconds until tick() would act on pending input (0 when it is due), or -1 when
  // nothing is pending: the terminal uses this as its poll timeout.
  std::int64_t timeout_ms(std::uint64_t now_ms) const;

  // The terminal's own keys seen since the last call: Ctrl+Z suspend, Ctrl+\ quit.
  OwnKeySet take_own_keys() { return std::exchange(own_keys_, OwnKeySet{}); }

  // True while bytes of an unfinished key are held.
  bool pending() const { return state_ != State::kGround; }
  // Bytes of an unfinished key held right now; never more than kMaxSequence.
  std::size_t held_bytes() const;

 private:
  enum class State : std::uint8_t {
    kGround,     // between keys
    kEscape,     // ESC seen
    kCsi,        // ESC [ and params_ so far
    kSs3,        // ESC O and params_ so far
    kLinuxFn,    // ESC [ [ : the linux console's F1..F5 await their letter
    kMouseX10,   // ESC [ M : mouse_left_ raw report bytes still to skip
    kUtf8,       // a UTF-8 lead byte and utf8_left_ continuation bytes still to come
    kString,     // a control string: string_len_ bytes of it so far
    kStringEsc,  // ESC inside a control string: ST if a backslash follows
  };

  void step(std::uint8_t b, std::vector<Key>& out);
  void ground(std::uint8_t b, std::vector<Key>& out);
  void escape(std::uint8_t b, std::vector<Key>& out);
  void csi(std::uint8_t b, std::vector<Key>& out);
  void ss3(std::uint8_t b, std::vector<Key>& out);
  void linux_fn(std::uint8_t b, std::vector<Key>& out);
  void utf8(std::uint8_t b, std::vector<Key>& out);
  void control_string(std::uint8_t b, std::vector<Key>& out);
  void finish_csi(std::uint8_t final_byte, std::vector<Key>& out);
  // An unfinished key that cannot go on (timeout, or a byte that fits no sequence): what it
  // can still mean goes out, the rest is dropped, and the decoder is back between keys.
  void abandon(std::vector<Key>& out);
  // Keeps a parameter or intermediate byte; past the length limit the sequence is only read
  // on to its end and then dropped.
  void keep(std::uint8_t b);

  State state_ = State::kGround;
  bool overflow_ = false;
  OwnKeySet own_keys_;
  std::uint8_t string_introducer_ = 0;
  std::size_t string_len_ = 0;
  std::uint8_t mouse_left_ = 0;
  std::uint8_t utf8_left_ = 0;
  std::uint8_t utf8_held_ = 0;
  std::uint8_t utf8_lo_ = 0x80;  // the range the next continuation byte must lie in
  std::uint8_t utf8_hi_ = 0xBF;
  char32_t utf8_cp_ = 0;
  std::uint64_t last_byte_ms_ = 0;
  std::size_t params_len_ = 0;  // bytes between the introducer and the final byte
  std::array<std::uint8_t, kMaxSequence - 3> params_{};
};

}  // namespace platform::terminal
