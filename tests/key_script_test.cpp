// The key script format of the replay.
#include "platform/script/key_script.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <sstream>

#include "platform/script/screen_check.h"

namespace {

using platform::Key;

std::vector<platform::script::ScriptedKey> parse_ok(const std::string& text) {
  std::istringstream in(text);
  std::vector<platform::script::ScriptedKey> keys;
  std::string error;
  EXPECT_TRUE(platform::script::parse_key_script(in, keys, error)) << text << ": " << error;
  return keys;
}

TEST(KeyScript, EveryTokenNamesItsKey) {
  const struct {
    const char* token;
    Key key;
  } kCases[] = {
      {"up", {72, true}},       {"down", {80, true}},   {"left", {75, true}},
      {"right", {77, true}},    {"home", {71, true}},   {"end", {79, true}},
      {"pgup", {73, true}},     {"pgdn", {81, true}},   {"ins", {82, true}},
      {"del", {83, true}},      {"f1", {59, true}},     {"f10", {68, true}},
      {"f11", {133, true}},     {"f12", {134, true}},   {"esc", {27, false}},
      {"enter", {13, false}},   {"tab", {9, false}},    {"backspace", {8, false}},
      {"space", {32, false}},   {"ctrl-c", {3, false}}, {"ext:0", {0, true}},
      {"ext:255", {255, true}}, {"code:0", {0, false}}, {"code:200", {200, false}},
      {"a", {'a', false}},      {"#", {'#', false}},    {"~", {'~', false}},
      {"H", {'H', false}},      {"5", {'5', false}},
  };
  for (const auto& c : kCases) {
    const auto keys = parse_ok(std::string("0 ") + c.token);
    ASSERT_EQ(keys.size(), 1u) << c.token;
    EXPECT_EQ(keys[0].key, c.key) << c.token;
  }
}

TEST(KeyScript, LinesCommentsAndTimes) {
  const auto keys = parse_ok(
      "# a comment\n"
      "\n"
      "   \t \n"
      "0 a b\n"
      "#also a comment 5\n"
      "  250\tup   down \r\n"
      "250 esc\n");
  ASSERT_EQ(keys.size(), 5u);
  EXPECT_EQ(keys[0].at_ms, 0u);
  EXPECT_EQ(keys[1].key, (Key{'b', false}));
  EXPECT_EQ(keys[2].at_ms, 250u);
  EXPECT_EQ(keys[3].key, (Key{80, true}));
  EXPECT_EQ(keys[4].key, (Key{27, false}));
}

TEST(KeyScript, AnyWhiteSpaceSeparatesAndTheLastLineNeedsNoNewline) {
  std::vector<platform::script::ScriptedKey> keys;
  std::string error;
  ASSERT_TRUE(
      platform::script::parse_key_script(std::string_view("0\va\fb\r\n\n7 up"), keys, error))
      << error;
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[1].key, (Key{'b', false}));
  EXPECT_EQ(keys[2].at_ms, 7u);
  EXPECT_EQ(keys[2].key, (Key{72, true}));
  // Lines count from 1 whatever they hold, the empty ones too.
  EXPECT_FALSE(platform::script::parse_key_script(std::string_view("\n\n# x\n5"), keys, error));
  EXPECT_EQ(error, "line 4: a time with no key");
}

TEST(KeyScript, MalformedLinesAreNamed) {
  const struct {
    const char* text;
    const char* error;
  } kCases[] = {
      {"0 a\n-5 b\n", "line 2:"},
      {"10 a\n5 b\n", "line 2:"},  // times never decrease
      {"0 a\n\n0 bogus\n", "line 3:"},
      {"0\n", "line 1:"},  // a time with no key
      {"x a\n", "line 1:"},
      {"1.5 a\n", "line 1:"},
      {"0 ext:256\n", "line 1:"},
      {"0 code:-1\n", "line 1:"},
      {"0 code:\n", "line 1:"},
      {"0 ab\n", "line 1:"},
      {"0 UP\n", "line 1:"},  // names are case-sensitive
      {"99999999999999999999999 a\n", "line 1:"},
      {"0 \xd0\x96\n", "line 1:"},  // not ASCII
  };
  for (const auto& c : kCases) {
    std::istringstream in(c.text);
    std::vector<platform::script::ScriptedKey> keys;
    std::string error;
    EXPECT_FALSE(platform::script::parse_key_script(in, keys, error)) << c.text;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.text << " gave: " << error;
  }
}

// Our one CRC-32 is zlib's, on the screens it sums and on lengths that end mid-word.
TEST(ScreenSum, IsZlibsCrc32) {
  std::mt19937 random(7);
  screen::Buffer cells;
  for (int round = 0; round < 20; ++round) {
    for (auto& b : cells.bytes) b = static_cast<std::uint8_t>(random());
    EXPECT_EQ(platform::script::screen_crc(cells),
              ::crc32(0, cells.bytes.data(), static_cast<uInt>(cells.bytes.size())));
    const std::size_t part = random() % cells.bytes.size();
    EXPECT_EQ(platform::script::crc32(cells.bytes.data(), part),
              ::crc32(0, cells.bytes.data(), static_cast<uInt>(part)));
  }
  EXPECT_EQ(platform::script::screen_line(screen::Buffer{}), "# screen 3a8b93be");
}

// A screen line counts only as exactly "# screen" and 8 hex digits, and belongs to the key line
// after it; anything else like it stays a comment.
TEST(ScreenSum, ScreenLinesMarkTheNextKeyLine) {
  const std::string text =
      "# zmyrk-replay --time 5 x\n"
      "# screen 0000000a\n"
      "0 space 5\n"
      "# screen 0000000b\n"
      "# screen 0000000C\n"  // the later one counts
      "\n"
      "100 up\n"
      "# screen 1234567\n"     // 7 digits
      "# screen 12345678 x\n"  // more after it
      "# screen 1234567g\n"
      "#screen 12345678\n"
      "200 down\n"
      "  # screen  deadbeef\n"
      "300 left\n"
      "# screen 0000000d\n";  // no key line after it
  std::vector<platform::script::ScriptedKey> keys;
  std::vector<platform::script::ScreenMark> marks;
  std::string error;
  ASSERT_TRUE(platform::script::parse_key_script(text, keys, error, &marks)) << error;
  ASSERT_EQ(keys.size(), 5u);
  EXPECT_EQ(marks, (std::vector<platform::script::ScreenMark>{
                       {0, 0xa, 2}, {2, 0xc, 5}, {4, 0xdeadbeef, 13}}));
}

// The first marked line whose screen differs is the one named, however many differ after it; a
// batch taken at once checks every line it holds; a line never reached differs at the end.
TEST(ScreenSum, TheCheckNamesTheFirstLineThatDiffers) {
  screen::Buffer a, b;
  b.set(3, 4, 'x', 7);
  const std::uint32_t sum_a = platform::script::screen_crc(a);
  const std::vector<platform::script::ScreenMark> marks = {
      {0, sum_a, 2}, {1, sum_a, 4}, {3, sum_a, 6}, {5, sum_a, 8}};

  platform::script::ScreenCheck same(marks);
  same.taken(10, 1, a);
  same.taken(20, 4, a);  // lines 4 and 6 at once
  same.taken(30, 1, a);
  same.ended(40);
  EXPECT_EQ(same.divergence(), std::nullopt);

  platform::script::ScreenCheck went(marks);
  went.taken(10, 1, a);
  went.taken(20, 2, b);
  went.taken(30, 2, b);
  EXPECT_EQ(went.divergence(), (platform::script::Divergence{4, 20}));

  platform::script::ScreenCheck cut(marks);
  cut.taken(10, 3, a);
  cut.ended(3'723'456);
  ASSERT_EQ(cut.divergence(), (platform::script::Divergence{6, 3'723'456}));
  EXPECT_EQ(platform::script::divergence_text("g.keys", *cut.divergence()),
            "g.keys: line 6: the game went elsewhere at 1:02:03.456 (the screen is not the one "
            "recorded)");
}

// A message shows a script's bytes as they are where they can be seen, and escaped where not.
TEST(KeyScript, MessagesShowInvisibleBytes) {
  using namespace std::string_literals;
  const struct {
    std::string bytes, shown;
  } kCases[] = {
      {"right", "right"},
      {"\xd0\x96\xe2\x94\x80", "\xd0\x96\xe2\x94\x80"},  // Ж─: seen as they are
      {"a\0b"s, "a\\0b"},
      {"\x01\x1b\x7f", "\\x01\\x1b\\x7f"},
      {"\xef\xbb\xbf"
       "0",
       "U+FEFF0"},
      {"\xc2\xa0\xe2\x80\x8b\xe2\x80\xae", "U+00A0U+200BU+202E"},
      {"\xff\x80", "\\xff\\x80"},                             // no UTF-8
      {"\xc0\xaf\xed\xa0\x80", "\\xc0\\xaf\\xed\\xa0\\x80"},  // too long a form; a surrogate
      {"\xe2\x94", "\\xe2\\x94"},                             // cut short
      {"\xef\xbf\xbd", "\xef\xbf\xbd"},                       // U+FFFD itself is UTF-8
      {std::string(50, 'x'), std::string(40, 'x') + "..."},
  };
  for (const auto& c : kCases) EXPECT_EQ(platform::script::visible(c.bytes), c.shown) << c.shown;
  std::vector<platform::script::ScriptedKey> keys;
  std::string error;
  EXPECT_FALSE(
      platform::script::parse_key_script("0 a\n0 " + std::string(4095, 'b') + "\n", keys, error));
  EXPECT_EQ(error.rfind("line 2: longer than 4096 bytes", 0), 0u) << error;
}

}  // namespace
