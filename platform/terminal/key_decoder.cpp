#include "platform/terminal/key_decoder.h"

#include <algorithm>
#include <span>

#include "platform/pc_keys.h"
#include "screen/cp866.h"

namespace platform::terminal {
namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kBel = 0x07;
constexpr std::uint8_t kSuspend = 0x1A;  // Ctrl+Z
constexpr std::uint8_t kQuit = 0x1C;     // Ctrl+\ (backslash)

// The PC's codes of the keys without a character, shared with the window and the key scripts.
using namespace platform::pc;

struct ByFinal {
  std::uint8_t final_byte;
  Key key;
};
struct ByNumber {
  unsigned number;
  Key key;
};

// ESC [ <params> letter. The parameters only carry modifiers here (ESC [ 1 ; 5 A is Ctrl+Up),
// and a PC game sees the bare key. Lower-case a..d are the Shift+arrows of rxvt; Z is back-tab,
// which the PC gives as the extended key Shift+Tab.
constexpr ByFinal kCsiLetters[] = {
    {'A', kUp},       {'B', kDown}, {'C', kRight}, {'D', kLeft},  {'H', kHome},
    {'F', kEnd},      {'P', kF1},   {'Q', kF2},    {'R', kF3},    {'S', kF4},
    {'Z', kShiftTab}, {'a', kUp},   {'b', kDown},  {'c', kRight}, {'d', kLeft},
};

// ESC [ <number> ~ (and rxvt's ^ for Ctrl, @ for Ctrl+Shift, $ for Shift). Both VT220 and
// xterm numberings of Home/End are here. 200 and 201, the bracketed paste markers, are missing
// on purpose: they are dropped and the pasted bytes between them are typed keys.
constexpr ByNumber kCsiNumbers[] = {
    {1, kHome}, {2, kInsert}, {3, kDelete}, {4, kEnd},  {5, kPageUp}, {6, kPageDown}, {7, kHome},
    {8, kEnd},  {11, kF1},    {12, kF2},    {13, kF3},  {14, kF4},    {15, kF5},      {17, kF6},
    {18, kF7},  {19, kF8},    {20, kF9},    {21, kF10}, {23, kF11},   {24, kF12},
};

// ESC O <letter>: cursor keys in application mode, F1..F4, rxvt's Ctrl+arrows (a..d), and the
// keypad in application mode, which stands for the characters printed on its keys.
constexpr ByFinal kSs3Letters[] = {
    {'A', kUp},        {'B', kDown},      {'C', kRight},     {'D', kLeft},      {'H', kHome},
    {'F', kEnd},       {'P', kF1},        {'Q', kF2},        {'R', kF3},        {'S', kF4},
    {'a', kUp},        {'b', kDown},      {'c', kRight},     {'d', kLeft},      {'M', plain(13)},
    {'I', plain(9)},   {'X', plain('=')}, {'j', plain('*')}, {'k', plain('+')}, {'l', plain(',')},
    {'m', plain('-')}, {'n', plain('.')}, {'o', plain('/')}, {'p', plain('0')}, {'q', plain('1')},
    {'r', plain('2')}, {'s', plain('3')}, {'t', plain('4')}, {'u', plain('5')}, {'v', plain('6')},
    {'w', plain('7')}, {'x', plain('8')}, {'y', plain('9')},
};

// ESC [ [ <letter>: F1..F5 on the linux console.
constexpr ByFinal kLinuxLetters[] = {
    {'A', kF1}, {'B', kF2}, {'C', kF3}, {'D', kF4}, {'E', kF5},
};

const Key* find(std::span<const ByFinal> table, std::uint8_t final_byte) {
  for (const auto& entry : table) {
    if (entry.final_byte == final_byte) return &entry.key;
  }
  return nullptr;
}

const Key* find(std::span<const ByNumber> table, unsigned number) {
  for (const auto& entry : table) {
    if (entry.number == number) return &entry.key;
  }
  return nullptr;
}

void emit(const Key* key, std::vector<Key>& out) {
  if (key != nullptr) out.push_back(*key);
}

constexpr bool is_final(std::uint8_t b) {
  return b >= 0x40 && b <= 0x7E;
}
constexpr bool is_param_or_intermediate(std::uint8_t b) {
  return b >= 0x20 && b <= 0x3F;
}
constexpr bool is_digit(std::uint8_t b) {
  return b >= '0' && b <= '9';
}

// "1;m" with a modifier m of 2..16.
bool is_modified_f3(std::span<const std::uint8_t> params) {
  if (params.size() < 3 || params[0] != '1' || params[1] != ';') return false;
  unsigned m = 0;
  for (std::size_t i = 2; i < params.size(); ++i) {
    if (!is_digit(params[i]) || m > 100) return false;
    m = m * 10 + (params[i] - '0');
  }
  return m >= 2 && m <= 16;
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes, std::uint64_t now_ms, std::vector<Key>& out) {
  tick(now_ms, out);  // what timed out before these bytes came is not continued by them
  for (char c : bytes) step(static_cast<std::uint8_t>(c), out);
  if (!bytes.empty()) last_byte_ms_ = now_ms;
}

void KeyDecoder::tick(std::uint64_t now_ms, std::vector<Key>& out) {
  if (pending() && now_ms >= last_byte_ms_ + kEscapeTimeoutMs) abandon(out);
}

std::int64_t KeyDecoder::timeout_ms(std::uint64_t now_ms) const {
  if (!pending()) return -1;
  const std::uint64_t due = last_byte_ms_ + kEscapeTimeoutMs;
  return now_ms >= due ? 0 : static_cast<std::int64_t>(due - now_ms);
}

std::size_t KeyDecoder::held_bytes() const {
  switch (state_) {
    case State::kGround:
      return 0;
    case State::kEscape:
      return 1;
    case State::kCsi:
    case State::kSs3:
      return 2 + params_len_;
    case State::kLinuxFn:
      return 3;
    case State::kMouseX10:
      return 3 + 3 - mouse_left_;
    case State::kUtf8:
      return utf8_held_;
    case State::kString:
    case State::kStringEsc:
      return 0;  // a control string is only counted, never kept
  }
  return 0;
}

void KeyDecoder::step(std::uint8_t b, std::vector<Key>& out) {
  switch (state_) {
    case State::kGround:
      ground(b, out);
      break;
    case State::kEscape:
      escape(b, out);
      break;
    case State::kCsi:
      csi(b, out);
      break;
    case State::kSs3:
      ss3(b, out);
      break;
    case State::kLinuxFn:
      linux_fn(b, out);
      break;
    case State::kMouseX10:
      // The report's three bytes are raw values, not characters: skipped whatever they are.
      if (--mouse_left_ == 0) state_ = State::kGround;
      break;
    case State::kUtf8:
      utf8(b, out);
      break;
    case State::kString:
    case State::kStringEsc:
      control_string(b, out);
      break;
  }
}

void KeyDecoder::ground(std::uint8_t b, std::vector<Key>& out) {
  if (b == kEsc) {
    state_ = State::kEscape;
  } else if (b == kSuspend) {
    own_keys_.add(OwnKey::kSuspend);
  } else if (b == kQuit) {
    own_keys_.add(OwnKey::kQuit);
  } else if (b == 0x00) {
    // Ctrl+Space: a bare 0 would read as the first half of an extended key.
  } else if (b == '\r' || b == '\n') {
    out.push_back(plain(13));
  } else if (b == 0x7F || b == 0x08) {
    out.push_back(plain(8));  // terminals disagree on Backspace; the PC has only 8
  } else if (b < 0x80) {
    out.push_back(plain(b));  // ASCII, and C0 codes as themselves (Ctrl+C is 3, Ctrl+Z 26)
  } else {
    // A UTF-8 lead byte, with the range its first continuation byte must lie in: this is
    // what rules out overlong forms, surrogates and values past U+10FFFF.
    utf8_lo_ = 0x80;
    utf8_hi_ = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      utf8_left_ = 1;
      utf8_cp_ = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
      utf8_left_ = 2;
      utf8_cp_ = b & 0x0F;
      if (b == 0xE0) utf8_lo_ = 0xA0;
      if (b == 0xED) utf8_hi_ = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      utf8_left_ = 3;
      utf8_cp_ = b & 0x07;
      if (b == 0xF0) utf8_lo_ = 0x90;
      if (b == 0xF4) utf8_hi_ = 0x8F;
    } else {
      return;  // a stray continuation byte, or C0 C1 F5..FF which never start a character
    }
    utf8_held_ = 1;
    state_ = State::kUtf8;
  }
}

void KeyDecoder::escape(std::uint8_t b, std::vector<Key>& out) {
  if (b == '[' || b == 'O') {
    state_ = b == '[' ? State::kCsi : State::kSs3;
    params_len_ = 0;
    overflow_ = false;
  } else if (b == kEsc) {
    // ESC ESC: the first was the Escape key, the second starts whatever comes next (another
    // Escape, an arrow's sequence).
    out.push_back(plain(27));
  } else if (b == ']' || b == 'P' || b == '_' || b == '^' || b == 'X') {
    state_ = State::kString;
    string_introducer_ = b;
    string_len_ = 2;
  } else {
    // Alt+key: the game has no use for Alt, the key goes out bare.
    state_ = State::kGround;
    ground(b, out);
  }
}

void KeyDecoder::control_string(std::uint8_t b, std::vector<Key>& out) {
  ++string_len_;
  if (state_ == State::kStringEsc) {
    if (b == '\\') {
      state_ = State::kGround;  // ST: the string is over
    } else {
      // The ESC began something else: the string was cut off before it.
      state_ = State::kEscape;
      escape(b, out);
    }
    return;
  }
  if (b == kBel) {
    state_ = State::kGround;
  } else if (b == kEsc) {
    state_ = State::kStringEsc;
  } else if (b < 0x20 && (b < 0x08 || b > 0x0D)) {
    // A string holds characters and format effectors only: this came from the keyboard.
    state_ = State::kGround;
    ground(b, out);
  } else if (string_len_ >= kMaxControlString) {
    state_ = State::kGround;  // no terminal sends one this long: what follows is typed
  }
}

void KeyDecoder::keep(std::uint8_t b) {
  if (params_len_ < params_.size()) {
    params_[params_len_++] = b;
  } else {
    overflow_ = true;
  }
}

void KeyDecoder::csi(std::uint8_t b, std::vector<Key>& out) {
  if (params_len_ == 0 && !overflow_ && b == '[') {
    state_ = State::kLinuxFn;
  } else if (params_len_ == 0 && !overflow_ && b == 'M') {
    // X10 mouse report: ESC [ M and three raw bytes. With parameters, M ends an urxvt report,
    // which is an ordinary sequence and simply dropped.
    state_ = State::kMouseX10;
    mouse_left_ = 3;
  } else if (b == '$' && params_len_ > 0 && !overflow_ &&
             std::all_of(params_.begin(), params_.begin() + params_len_, is_digit)) {
    finish_csi(b, out);  // rxvt's Shift form ends on $, which would otherwise wait for a final
  } else if (is_param_or_intermediate(b)) {
    keep(b);
  } else if (is_final(b)) {
    finish_csi(b, out);
  } else {
    abandon(out);
    ground(b, out);
  }
}

void KeyDecoder::finish_csi(std::uint8_t final_byte, std::vector<Key>& out) {
  state_ = State::kGround;
  if (overflow_) return;
  const std::span<const std::uint8_t> params(params_.data(), params_len_);
  // Private markers (< = > ?) start mouse reports and terminal replies, never keys; an
  // intermediate byte marks a control function, not a key.
  if (!params.empty() && params.front() >= 0x3C) return;
  if (std::any_of(params.begin(), params.end(), [](std::uint8_t c) { return c < 0x30; })) {
    return;
  }
  if (final_byte == '~' || final_byte == '^' || final_byte == '@' || final_byte == '$') {
    unsigned number = 0;
    std::size_t i = 0;
    for (; i < params.size() && is_digit(params[i]) && number < 1000; ++i) {
      number = number * 10 + (params[i] - '0');
    }
    if (i == 0) return;
    emit(find(kCsiNumbers, number), out);
  } else if (final_byte == 'R' && std::find(params.begin(), params.end(), ';') != params.end() &&
             !is_modified_f3(params)) {
    // ESC [ row ; column R: where the cursor is, which the game never asks. (Plain F3 has no
    // parameters, a modified one ESC [ 1 ; modifier R.)
  } else {
    emit(find(kCsiLetters, final_byte), out);  // focus events I and O, and the rest: nothing
  }
}

void KeyDecoder::ss3(std::uint8_t b, std::vector<Key>& out) {
  if (is_param_or_intermediate(b)) {
    keep(b);  // old xterms put a modifier here: ESC O 5 A
  } else if (is_final(b)) {
    state_ = State::kGround;
    if (!overflow_) emit(find(kSs3Letters, b), out);
  } else {
    abandon(out);
    ground(b, out);
  }
}

void KeyDecoder::linux_fn(std::uint8_t b, std::vector<Key>& out) {
  if (is_final(b)) {
    state_ = State::kGround;
    emit(find(kLinuxLetters, b), out);
  } else {
    abandon(out);
    ground(b, out);
  }
}

void KeyDecoder::utf8(std::uint8_t b, std::vector<Key>& out) {
  if (b < utf8_lo_ || b > utf8_hi_) {
    // The character is broken; this byte may well begin the next key.
    state_ = State::kGround;
    ground(b, out);
    return;
  }
  utf8_cp_ = (utf8_cp_ << 6) | (b & 0x3F);
  ++utf8_held_;
  utf8_lo_ = 0x80;
  utf8_hi_ = 0xBF;
  if (--utf8_left_ > 0) return;
  state_ = State::kGround;
  if (auto code = screen::unicode_to_cp866(utf8_cp_)) out.push_back(plain(*code));
}

void KeyDecoder::abandon(std::vector<Key>& out) {
  switch (state_) {
    case State::kEscape:
      out.push_back(plain(27));  // the Escape key itself, or Alt+Escape: one Escape either way
      break;
    case State::kCsi:
      if (params_len_ == 0 && !overflow_) out.push_back(plain('['));  // it was Alt+[
      break;
    case State::kSs3:
      if (params_len_ == 0 && !overflow_) out.push_back(plain('O'));  // it was Alt+Shift+O
      break;
    case State::kString:
      if (string_len_ == 2) out.push_back(plain(string_introducer_));  // Alt+] and the like
      break;
    default:
      break;  // a half sequence or half a character means nothing: dropped
  }
  state_ = State::kGround;
}

}  // namespace platform::terminal
