#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using platform::Key;
using platform::terminal::KeyDecoder;
using Codes = std::vector<int>;

constexpr std::uint64_t kStart = 1000;
constexpr std::uint64_t kLater = kStart + 1000;  // far past every timeout

// The codes the game's getch would read: an extended key is 0 and then its scan code.
Codes flatten(const std::vector<Key>& keys) {
  Codes codes;
  for (const Key& k : keys) {
    // Extended 72 (Up) gives {0, 72} and a typed H, also 72, gives {72}. The 0 is all that tells
    // them apart.
    if (k.extended) codes.push_back(0);
    codes.push_back(k.code);
  }
  return codes;
}

// All bytes at once, then silence.
Codes decode(std::string_view bytes) {
  KeyDecoder d;
  std::vector<Key> out;
  d.feed(bytes, kStart, out);
  // Bytes still held are settled here: a lone ESC becomes 27 and an unfinished "\x1b[1;5" is
  // dropped. Without this tick neither outcome would show.
  d.tick(kLater, out);
  // Every table row checks this too: after a long silence nothing may stay held, whatever the
  // input was.
  EXPECT_FALSE(d.pending());
  return flatten(out);
}

// bytes is a std::string rather than a C string so that a row can hold a zero byte, given an
// explicit length.
struct Case {
  const char* what;
  std::string bytes;
  Codes codes;
};

// EXPECT rather than ASSERT lets the remaining rows run after a failure, and the label says which
// row it was.
void expect_cases(const std::vector<Case>& cases) {
  for (const auto& c : cases) EXPECT_EQ(decode(c.bytes), c.codes) << c.what;
}

constexpr int kUp = 72, kDown = 80, kRight = 77, kLeft = 75, kHome = 71, kEnd = 79;
constexpr int kPgUp = 73, kPgDn = 81, kIns = 82, kDel = 83;
// F1 to F10 run without a gap from 59 to 68, but F11 and F12 jump to 133 and 134, so one offset
// does not cover them all.
constexpr int kF1 = 59, kF4 = 62, kF5 = 63, kF6 = 64, kF10 = 68, kF11 = 133, kF12 = 134;

// One key can arrive as ESC [ letter, ESC O letter or ESC [ number ~, and each form must give the
// same code. Shift+Tab is the extended key 15, unlike plain Tab, which is 9.
TEST(KeyDecoder, CursorAndEditingKeysInEveryCommonForm) {
  expect_cases({
      {"up", "\x1b[A", {0, kUp}},
      {"down", "\x1b[B", {0, kDown}},
      {"right", "\x1b[C", {0, kRight}},
      {"left", "\x1b[D", {0, kLeft}},
      {"up, application mode", "\x1bOA", {0, kUp}},
      {"down, application mode", "\x1bOB", {0, kDown}},
      {"right, application mode", "\x1bOC", {0, kRight}},
      {"left, application mode", "\x1bOD", {0, kLeft}},
      {"home", "\x1b[H", {0, kHome}},
      {"end", "\x1b[F", {0, kEnd}},
      {"home, application mode", "\x1bOH", {0, kHome}},
      {"end, application mode", "\x1bOF", {0, kEnd}},
      {"home vt220", "\x1b[1~", {0, kHome}},
      {"home rxvt", "\x1b[7~", {0, kHome}},
      {"end vt220", "\x1b[4~", {0, kEnd}},
      {"end rxvt", "\x1b[8~", {0, kEnd}},
      {"insert", "\x1b[2~", {0, kIns}},
      {"delete", "\x1b[3~", {0, kDel}},
      {"page up", "\x1b[5~", {0, kPgUp}},
      {"page down", "\x1b[6~", {0, kPgDn}},
      {"shift+tab", "\x1b[Z", {0, 15}},
  });
}

// The number before ~ does not follow the F-number by a fixed offset: 15 is F5 (10 less), 17 is F6
// (11 less) and 23 is F11 (12 less). The unused 16 and 22 must give nothing, not a neighbouring
// key.
TEST(KeyDecoder, FunctionKeys) {
  expect_cases({
      {"F1 ss3", "\x1bOP", {0, kF1}},
      {"F4 ss3", "\x1bOS", {0, kF4}},
      {"F1 vt220", "\x1b[11~", {0, kF1}},
      {"F5", "\x1b[15~", {0, kF5}},
      {"F6 after the gap at 16", "\x1b[17~", {0, kF6}},
      {"F10", "\x1b[21~", {0, kF10}},
      {"F11 after the gap at 22", "\x1b[23~", {0, kF11}},
      {"F12", "\x1b[24~", {0, kF12}},
      {"F1 linux console", "\x1b[[A", {0, kF1}},
      {"F5 linux console", "\x1b[[E", {0, kF5}},
      {"no F-key at 16", "\x1b[16~", {}},
      {"no F-key at 22", "\x1b[22~", {}},
      {"linux console knows only A..E", "\x1b[[F", {}},
  });
}

// A modifier number is read and then ignored, so 1;5A is plain Up. The rxvt forms end in ^, $ or a
// small letter instead; $ has to end its sequence, or the x typed after Insert would be swallowed.
TEST(KeyDecoder, ModifiersGiveTheBareKey) {
  expect_cases({
      {"ctrl+up", "\x1b[1;5A", {0, kUp}},
      {"shift+left", "\x1b[1;2D", {0, kLeft}},
      {"alt+ctrl+end", "\x1b[1;7F", {0, kEnd}},
      {"ctrl+page up", "\x1b[5;5~", {0, kPgUp}},
      {"shift+F5", "\x1b[15;2~", {0, kF5}},
      {"ctrl+F1 xterm", "\x1b[1;5P", {0, kF1}},
      {"old xterm ss3 modifier", "\x1bO5A", {0, kUp}},
      {"rxvt shift+up", "\x1b[a", {0, kUp}},
      {"rxvt ctrl+left", "\x1bOd", {0, kLeft}},
      {"rxvt ctrl+page down", "\x1b[6^", {0, kPgDn}},
      {"rxvt shift+insert, then a key", "\x1b[2$x", {0, kIns, 'x'}},
  });
}

// Each final byte here lies 0x40 above the character it types: p (0x70) gives 0 (0x30), k (0x6B)
// gives + (0x2B) and M (0x4D) gives 13. These are ordinary keys, with no 0 in front.
TEST(KeyDecoder, KeypadInApplicationModeTypesItsCharacters) {
  expect_cases({
      {"enter", "\x1bOM", {13}},
      {"digits", "\x1bOp\x1bOq\x1bOy", {'0', '1', '9'}},
      {"operators", "\x1bOk\x1bOm\x1bOj\x1bOo", {'+', '-', '*', '/'}},
  });
}

// The a and b on either side show both kinds of mistake: a report that swallows a key and one that
// leaks bytes as keys. The x10 mouse form is followed by exactly three raw bytes, which must be
// counted and not parsed, since they may be "[1~" or 0xFF. Paste markers vanish but the text
// between them is kept.
TEST(KeyDecoder, ReportsAndMarkersAreDroppedWithoutTouchingTheKeysAround) {
  expect_cases({
      {"x10 mouse", "a\x1b[M !!b", {'a', 'b'}},
      {"x10 mouse whose raw bytes look like a sequence", "a\x1b[M[1~b", {'a', 'b'}},
      {"x10 mouse far right, raw byte past 0x7F", "a\x1b[M \xff!b", {'a', 'b'}},
      {"sgr mouse press", "a\x1b[<0;12;5Mb", {'a', 'b'}},
      {"sgr mouse release", "a\x1b[<0;12;5mb", {'a', 'b'}},
      {"urxvt mouse", "a\x1b[32;12;5Mb", {'a', 'b'}},
      {"focus in and out", "a\x1b[I\x1b[Ob", {'a', 'b'}},
      {"bracketed paste", "\x1b[200~hi\r\x1b[201~", {'h', 'i', 13}},
      {"device attributes reply", "a\x1b[?62;22cb", {'a', 'b'}},
      {"secondary attributes reply, not rxvt's shift+right", "a\x1b[>41;380;0cb", {'a', 'b'}},
      {"unknown number", "a\x1b[99~b", {'a', 'b'}},
      {"unknown final", "a\x1b[5xb", {'a', 'b'}},
      {"intermediate byte", "a\x1b[1 qb", {'a', 'b'}},
      {"unknown ss3", "a\x1bOzb", {'a', 'b'}},
  });
}

// A zero byte passed on as a key would make the game take the following b as a scan code, so it is
// dropped. Its row needs the explicit length 3, because a plain literal would stop at the zero.
TEST(KeyDecoder, ControlBytes) {
  expect_cases({
      {"enter", "\r", {13}},
      {"line feed is enter", "\n", {13}},
      {"tab", "\t", {9}},
      {"delete is backspace", "\x7f", {8}},
      {"backspace", "\b", {8}},
      {"ctrl+c for the break check", "\x03", {3}},
      {"ctrl+s, ctrl+q", "\x13\x11", {19, 17}},
      {"ctrl+a", "\x01", {1}},
      {"ctrl+space would read as an extended key", std::string("a\0b", 3), {'a', 'b'}},
      {"printable ascii", " 19HKMP~", {' ', '1', '9', 'H', 'K', 'M', 'P', '~'}},
  });
}

// The small letters lie in two runs, а from 0xA0 and р from 0xE0, with Ё and ё apart at 0xF0 and
// 0xF1, so the table tries both runs and the exceptions. A character the code page lacks gives no
// key at all, not a substitute.
TEST(KeyDecoder, Utf8BecomesCodePage866) {
  expect_cases({
      {"Zhe", "Ж", {0x86}},
      {"yo", "ё", {0xF1}},
      {"Yo", "Ё", {0xF0}},
      {"a word", "Да!", {0x84, 0xA0, '!'}},
      {"er and ya", "ря", {0xE0, 0xEF}},
      {"numero sign", "№", {0xFC}},
      {"no-break space", "\xc2\xa0", {0xFF}},
      {"box drawing", "═", {0xCD}},
      {"not in the code page", "aé€😀b", {'a', 'b'}},
  });
}

// Broken bytes go, but the byte that reveals the break is still read afresh: in D0 D0 96 the first
// D0 is dropped and the other two make Ж, 0x86. Overlong forms must not be decoded either, as C0
// AF would come out as a slash.
TEST(KeyDecoder, BrokenUtf8IsDroppedAndTheNextKeySurvives) {
  expect_cases({
      {"stray continuation byte", "a\x80z", {'a', 'z'}},
      {"never a lead byte", "a\xc0\xc1\xf5\xffz", {'a', 'z'}},
      {"overlong two bytes", "a\xc0\xafz", {'a', 'z'}},
      {"overlong three bytes", "a\xe0\x80\xafz", {'a', 'z'}},
      {"overlong four bytes", "a\xf0\x80\x80\xafz", {'a', 'z'}},
      {"surrogate", "a\xed\xa0\x80z", {'a', 'z'}},
      {"past U+10FFFF", "a\xf4\x90\x80\x80z", {'a', 'z'}},
      {"lead cut off by ascii", "\xd0x", {'x'}},
      {"lead cut off by a character", "\xd0\xd0\x96", {0x86}},
      {"three bytes cut off by an arrow", "\xe2\x95\x1b[A", {0, kUp}},
      {"cut off by enter", "\xd1\r", {13}},
      {"incomplete at the end", "a\xd0", {'a'}},
  });
}

// Alt+[ and Alt+O are also how sequences begin, so they are settled only by the timeout or by a
// byte that cannot continue them, such as Enter. The digit row uses the octal \033, which stops
// after three digits; a hex escape would take the 5 as part of itself.
TEST(KeyDecoder, AltGivesTheKeyWithoutAlt) {
  expect_cases({
      {"alt+x", "\x1bx", {'x'}},
      {"alt+digit", "\0335", {'5'}},
      {"alt+enter", "\x1b\r", {13}},
      {"alt+backspace", "\x1b\x7f", {8}},
      {"alt+cyrillic", "\x1bЖ", {0x86}},
      {"alt+[ alone", "\x1b[", {'['}},
      {"alt+O alone", "\x1bO", {'O'}},
      {"alt+[ then enter", "\x1b[\r", {'[', 13}},
  });
}

// An ESC followed by another ESC comes out as 27, and the last one opens whatever comes next. Four
// of them before "[A" therefore give three Escapes and an Up.
TEST(KeyDecoder, EscapeDirectlyBeforeAnotherKeysSequenceIsTheEscapeKey) {
  // In one read: a player pressing Escape and an arrow in the same moment, not Alt+arrow.
  expect_cases({
      {"escape, up", "\x1b\x1b[A", {27, 0, kUp}},
      {"escape, up in application mode", "\x1b\x1bOA", {27, 0, kUp}},
      {"escape, F5", "\x1b\x1b[15~", {27, 0, kF5}},
      {"escape, escape", "\x1b\x1b", {27, 27}},
      {"escape, alt+x", "\x1b\x1bx", {27, 'x'}},
      {"three escapes, up", "\x1b\x1b\x1b\x1b[A", {27, 27, 27, 0, kUp}},
      {"up, escape", "\x1b[A\x1b", {0, kUp, 27}},
      {"a digit, escape, a digit",
       "5\x1b\x1b"
       "5",
       {'5', 27, '5'}},
  });
}

// Reads at given times: what tells an Escape and then a key from Alt+key is the spacing.
TEST(KeyDecoder, KeysAreToldApartByWhenTheirBytesCame) {
  struct Read {
    // Counted from kStart, not from the read before.
    std::uint64_t at_ms;
    std::string bytes;
  };
  struct Timed {
    const char* what;
    std::vector<Read> reads;
    Codes codes;
  };
  // The rows lie on both sides of the 25 ms limit: a digit after 24 ms is Alt+digit, after 50 ms a
  // key of its own. An arrow that brings its own ESC leaves the first one an Escape even at 10 ms.
  const Timed cases[] = {
      {"escape, up 50 ms later", {{0, "\x1b"}, {50, "\x1b[A"}}, {27, 0, kUp}},
      {"escape, a digit 50 ms later", {{0, "\x1b"}, {50, "5"}}, {27, '5'}},
      {"escape, a digit 24 ms later: alt+digit", {{0, "\x1b"}, {24, "5"}}, {'5'}},
      {"escape, up 10 ms later", {{0, "\x1b"}, {10, "\x1b[A"}}, {27, 0, kUp}},
      {"an arrow split by the terminal", {{0, "\x1b"}, {3, "[A"}}, {0, kUp}},
      {"escape, then the rest of nothing", {{0, "\x1b"}, {30, "[A"}}, {27, '[', 'A'}},
  };
  for (const Timed& c : cases) {
    KeyDecoder d;
    std::vector<Key> out;
    for (const Read& r : c.reads) {
      // Ticking before each feed lets an Escape that is due come out before the new bytes are
      // looked at.
      d.tick(kStart + r.at_ms, out);
      d.feed(r.bytes, kStart + r.at_ms, out);
    }
    d.tick(kLater, out);
    EXPECT_EQ(flatten(out), c.codes) << c.what;
  }
}

TEST(KeyDecoder, ControlStringsAreDroppedWhole) {
  expect_cases({
      {"title ending in BEL",
       "a\x1b]0;HKMP\x07"
       "b",
       {'a', 'b'}},
      {"colour reply ending in ST", "\x1b]11;rgb:0000/0000/0000\x1b\\1", {'1'}},
      {"title with tabs and utf-8", "\x1b]2;Ж\tи\x07z", {'z'}},
      {"DCS", "\x1bP1$r0m\x1b\\x", {'x'}},
      {"APC", "\x1b_Gi=1;OK\x1b\\x", {'x'}},
      {"PM", "\x1b^note\x1b\\x", {'x'}},
      {"SOS", "\x1bXstart of string\x1b\\x", {'x'}},
      {"two in a row", "\x1b]0;a\x07\x1b]1;b\x1b\\c", {'c'}},
      {"cut off by an arrow", "\x1b]0;abc\x1b[A", {0, kUp}},
      {"cut off by ctrl+c, a key",
       "\x1b]0;ab\x03"
       "c",
       {3, 'c'}},
      {"cut off short of its end", "\x1b]0;HKMP", {}},
      {"alt+] alone", "\x1b]", {']'}},
      {"alt+shift+p alone", "\x1bP", {'P'}},
      {"alt+shift+x alone", "\x1bX", {'X'}},
  });
}

TEST(KeyDecoder, OverlongControlStringEndsAtItsLimit) {
  // Dropped up to the limit, however it goes on; after it the decoder reads keys again.
  const std::string longest =
      "\x1b]" + std::string(KeyDecoder::kMaxControlString - 3, 'H') + "\x07";
  // Two opening bytes, kMaxControlString - 3 letters and the BEL make exactly the limit, so the
  // terminator is the last byte that still fits.
  EXPECT_EQ(decode(longest + "z"), Codes{'z'});
  const std::string too_long = "\x1b]" + std::string(KeyDecoder::kMaxControlString, 'H');
  // The opening two bytes count towards the limit, so only kMaxControlString - 2 of the letters
  // are dropped and the last two come out as keys.
  EXPECT_EQ(decode(too_long + "z"), (Codes{'H', 'H', 'z'}));
}

// A cursor report and F3 with a modifier share the shape ESC [ n ; m R. It is F3 only when the
// first number is 1 and the second is a modifier: 2 and 16 give the key, 1 and 17 give nothing.
TEST(KeyDecoder, CursorPositionReportsAreNotF3) {
  constexpr int kF3 = 61;
  expect_cases({
      {"a report", "a\x1b[12;40Rb", {'a', 'b'}},
      {"at the top left", "\x1b[1;1R", {}},
      {"row 1 past the modifiers", "\x1b[1;17R", {}},
      {"row 2", "\x1b[2;5R", {}},
      {"three numbers", "\x1b[1;2;3R", {}},
      {"F3", "\x1b[R", {0, kF3}},
      {"F3 in application mode", "\x1bOR", {0, kF3}},
      {"shift+F3", "\x1b[1;2R", {0, kF3}},
      {"the most modifiers", "\x1b[1;16R", {0, kF3}},
  });
}

TEST(KeyDecoder, SuspendAndQuitKeysAreTheTerminalsOwn) {
  struct HostCase {
    const char* what;
    std::string bytes;
    Codes codes;
    bool suspend, quit;
  };
  const HostCase cases[] = {
      {"ctrl+z", "a\x1az", {'a', 'z'}, true, false},
      {"ctrl+backslash", "\x1c", {}, false, true},
      {"alt+ctrl+z", "\x1b\x1a", {}, true, false},
      {"cutting a sequence short", "\x1b[1\x1c", {}, false, true},
      {"in a control string", "\x1b]0;a\x1a", {}, true, false},
  };
  for (const HostCase& c : cases) {
    KeyDecoder d;
    std::vector<Key> out;
    d.feed(c.bytes, kStart, out);
    d.tick(kLater, out);
    EXPECT_EQ(flatten(out), c.codes) << c.what;
    const platform::OwnKeySet keys = d.take_own_keys();
    EXPECT_EQ(keys.has(platform::OwnKey::kSuspend), c.suspend) << c.what;
    EXPECT_EQ(keys.has(platform::OwnKey::kQuit), c.quit) << c.what;
    EXPECT_TRUE(d.take_own_keys().empty()) << c.what;
  }
}

// Once a parameter or a second prefix byte has come, the start can no longer be Alt+[ or Alt+O, so
// silence drops it without a key. A byte that cuts it short is read as the start of the next key.
TEST(KeyDecoder, SequencesCutShortAreDropped) {
  expect_cases({
      {"csi with a parameter", "\x1b[1;5", {}},
      {"ss3 with a parameter", "\x1bO5", {}},
      {"linux console prefix", "\x1b[[", {}},
      {"x10 mouse short of bytes", "\x1b[M !", {}},
      {"csi cut off by escape", "\x1b[1\x1b[B", {0, kDown}},
      {"csi cut off by a character", "\x1b[2Ж", {0x86}},
      {"ss3 cut off by enter", "\x1bO1\r", {13}},
  });
}

TEST(KeyDecoder, LoneEscapeWaits25Milliseconds) {
  KeyDecoder d;
  std::vector<Key> out;
  d.feed("\x1b", kStart, out);
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(d.timeout_ms(kStart), 25);
  d.tick(kStart + 24, out);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(d.pending());
  EXPECT_EQ(d.timeout_ms(kStart + 24), 1);
  // The limit is inclusive: at 24 ms the Escape is still held, at exactly 25 it is due. Afterwards
  // timeout_ms gives -1, meaning there is nothing to wait for.
  d.tick(kStart + 25, out);
  EXPECT_EQ(flatten(out), Codes{27});
  EXPECT_FALSE(d.pending());
  EXPECT_EQ(d.timeout_ms(kStart + 25), -1);
}

TEST(KeyDecoder, ByteWithin25MillisecondsMakesAltNotEscape) {
  KeyDecoder d;
  std::vector<Key> out;
  d.feed("\x1b", kStart, out);
  d.feed("x", kStart + 24, out);
  // No tick is needed, since the x settles the matter inside feed.
  EXPECT_EQ(flatten(out), Codes{'x'});
}

TEST(KeyDecoder, LateByteFindsTheEscapeAlreadyDue) {
  // The terminal may read the next byte before it got round to tick(): the Escape still goes
  // first and the byte is a key of its own.
  KeyDecoder d;
  std::vector<Key> out;
  d.feed("\x1b", kStart, out);
  d.feed("[A", kStart + 25, out);
  // With the Escape gone, [ and A no longer belong to a sequence and are typed characters.
  EXPECT_EQ(flatten(out), (Codes{27, '[', 'A'}));
}

TEST(KeyDecoder, TimeoutCountsFromTheLastByte) {
  KeyDecoder d;
  std::vector<Key> out;
  d.feed("\x1b[", kStart, out);
  d.feed("1;", kStart + 20, out);
  // The last byte came at 20, so the wait ends at 45 and 15 ms remain. Counted from the first byte
  // it would have ended at 25, and the tick at 30 would have lost the arrow.
  EXPECT_EQ(d.timeout_ms(kStart + 30), 15);
  d.tick(kStart + 30, out);
  EXPECT_TRUE(d.pending());
  d.feed("5A", kStart + 40, out);
  EXPECT_EQ(flatten(out), (Codes{0, kUp}));
  EXPECT_EQ(d.timeout_ms(kStart + 40), -1);
}

TEST(KeyDecoder, TimedOutHalfCharacterDoesNotSwallowWhatFollows) {
  KeyDecoder d;
  std::vector<Key> out;
  d.feed("\xd0", kStart, out);
  EXPECT_EQ(d.timeout_ms(kStart + 10), 15);
  // The lone lead byte must be forgotten here, or the late 0x96 would complete it to Ж.
  d.tick(kStart + 25, out);
  EXPECT_FALSE(d.pending());
  d.feed("\x96x", kStart + 30, out);  // the rest of it, too late: a stray byte, then x
  EXPECT_EQ(flatten(out), Codes{'x'});
}

TEST(KeyDecoder, SameKeysWhereverTheReadsSplitTheBytes) {
  const std::string bytes =
      "a\x1b[A\x1bOB\x1b[1;5C\x1b[M !!\xd0\x96\x1b[15~\xd1\x91\x1b[<0;1;1M\r\x1bx"
      "\x1b[[A\x1b\x1b[D\xe2\x95\x90\x1b[200~q\x1b[201~\x80z\x1b[2$\x1bOp"
      "\x1b]0;t\x07\x1b]11;rgb:0/0/0\x1b\\w\x1b[12;40R";
  const Codes whole = decode(bytes);
  // The uncut result is checked first; otherwise the loop could compare one wrong answer with
  // another.
  ASSERT_EQ(whole, (Codes{'a', 0,   kUp, 0, kDown, 0,    kRight, 0x86, 0, kF5,  0xF1, 13, 'x',
                          0,   kF1, 27,  0, kLeft, 0xCD, 'q',    'z',  0, kIns, '0',  'w'}));
  // Every way of cutting it in three reads, each within the timeout of the one before.
  for (std::size_t i = 0; i <= bytes.size(); ++i) {
    // Starting j at i lets the middle read be empty, which covers cuts into two as well. The
    // silence is then 24 ms instead of 12, still short of the 25 that would settle a held ESC.
    for (std::size_t j = i; j <= bytes.size(); ++j) {
      KeyDecoder d;
      std::vector<Key> out;
      d.feed(std::string_view(bytes).substr(0, i), kStart, out);
      d.tick(kStart + 12, out);
      d.feed(std::string_view(bytes).substr(i, j - i), kStart + 12, out);
      d.tick(kStart + 24, out);
      d.feed(std::string_view(bytes).substr(j), kStart + 24, out);
      d.tick(kLater, out);
      ASSERT_EQ(flatten(out), whole) << "cut at " << i << " and " << j;
    }
  }
}

TEST(KeyDecoder, OverlongSequenceIsDroppedWhole) {
  // ESC [ and the final byte leave 29 parameter bytes within the limit.
  const std::string longest = "\x1b[" + std::string(27, '1') + ";5A";
  ASSERT_EQ(longest.size(), KeyDecoder::kMaxSequence);
  EXPECT_EQ(decode(longest + "z"), (Codes{0, kUp, 'z'}));
  const std::string too_long = "\x1b[" + std::string(28, '1') + ";5A";
  // One byte over the limit and the whole sequence goes, its final A included: no Up and no stray
  // digits.
  EXPECT_EQ(decode(too_long + "z"), Codes{'z'});
  // No digit of a huge one leaks out as a key, and the decoder never holds more than the limit.
  KeyDecoder d;
  std::vector<Key> out;
  d.feed("\x1b[", kStart, out);
  // Reads 1 ms apart never let the timeout fire, so only the size limit can bound what is held.
  // The decoder must still remember that it is inside a sequence, because the ~ at the end has to
  // be dropped with the rest.
  for (int i = 0; i < 10000; ++i) {
    d.feed("1;", kStart + i, out);
    ASSERT_LE(d.held_bytes(), KeyDecoder::kMaxSequence);
  }
  d.feed("~z", kStart + 10000, out);
  EXPECT_EQ(flatten(out), Codes{'z'});
}

TEST(KeyDecoder, RandomFloodStaysBoundedAndWellFormed) {
  std::mt19937 rng(866);
  // Pauses of 0 to 40 ms fall on both sides of the 25 ms limit, so some sequences go on across
  // reads and others time out.
  std::uniform_int_distribution<int> byte(0, 255), chunk(1, 64), step(0, 40);
  // Mostly random bytes, with ESC and '[' made common so that sequences start often.
  std::string flood(100000, '\0');
  for (char& c : flood) {
    const int r = byte(rng);
    // Of 256 equally likely values 24 give ESC and 24 give '[', and the rest draw a fresh random
    // byte.
    c = static_cast<char>(r < 24 ? 0x1B : r < 48 ? '[' : byte(rng));
  }
  KeyDecoder d;
  std::vector<Key> out;
  std::uint64_t now = kStart;
  for (std::size_t pos = 0; pos < flood.size();) {
    const std::size_t n = std::min<std::size_t>(chunk(rng), flood.size() - pos);
    d.feed(std::string_view(flood).substr(pos, n), now, out);
    pos += n;
    ASSERT_LE(d.held_bytes(), KeyDecoder::kMaxSequence);
    ASSERT_LE(d.timeout_ms(now), 25);
    now += step(rng);
    d.tick(now, out);
  }
  d.tick(now + 1000, out);
  EXPECT_FALSE(d.pending());
  EXPECT_EQ(d.timeout_ms(now + 1000), -1);
  EXPECT_FALSE(out.empty());
  // All the extended codes the decoder may produce. The bare numbers are the keys without a
  // constant above: 15 is Shift+Tab, 60 and 61 are F2 and F3, and 65 to 67 are F7 to F9.
  const std::vector<int> scans = {15,   kF1,   60,    61,    kF4,  kF5,   kF6,   65,
                                  66,   67,    kF10,  kHome, kUp,  kPgUp, kLeft, kRight,
                                  kEnd, kDown, kPgDn, kIns,  kDel, kF11,  kF12};
  for (const Key& k : out) {
    if (k.extended) {
      ASSERT_NE(std::find(scans.begin(), scans.end(), k.code), scans.end()) << int{k.code};
    } else {
      ASSERT_NE(k.code, 0);     // would read as an extended key
      ASSERT_NE(k.code, '\n');  // always Enter, 13
    }
  }
}

TEST(KeyDecoder, PastedTextFloodIsOneKeyPerCharacter) {
  KeyDecoder d;
  std::vector<Key> out;
  const std::string line = "Ж1\r";  // 4 bytes, 3 keys
  // Every read has the same time and no tick follows, so feed alone must deliver each finished
  // character.
  for (int i = 0; i < 25000; ++i) d.feed(line, kStart, out);
  EXPECT_FALSE(d.pending());
  ASSERT_EQ(out.size(), 75000u);
  EXPECT_EQ(flatten({out[74997], out[74998], out[74999]}), (Codes{0x86, '1', 13}));
}

}  // namespace
