// A game's link: a recording's bytes there and back exactly, every way a line is no link said in
// its own words, a deflate bomb refused at the cap, and the id that knows a game by its keys.
#include "replay/link.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

namespace {

const std::string kRecording =
    "# zmyrk-replay --time 1798204187 game.keys\n# recorded by zmyrk 1.2.0 in the terminal\n"
    "# screen 5e0c8f1a\n0 a\n# screen 0f1e2d3c\r\n300 3 7 \xd0\xb9\n";

// raw deflate of text, as any other deflater would make it.
std::string deflated(const std::string& text, int level) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, text.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::string base64url(const std::string& bytes) {
  // The link's own writer is the one under test; this one goes by the book, padding dropped.
  static const char* k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t n = static_cast<std::uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) n |= static_cast<std::uint8_t>(bytes[i + 2]);
    const std::size_t chars = std::min<std::size_t>(4, (bytes.size() - i) * 4 / 3 + 1);
    for (std::size_t c = 0; c < chars; ++c) out += k[(n >> (18 - 6 * c)) & 63];
  }
  return out;
}

TEST(Link, CarriesARecordingsBytesExactlyAfterAnyAddress) {
  for (const char* base : {"index.html", "https://example.org/zmyrk/?x=1"}) {
    const std::string link = replay::link_to(kRecording, 1798204187, base);
    EXPECT_EQ(link.rfind(std::string(base) + "#keys=", 0), 0u) << link;
    EXPECT_NE(link.find("&time=1798204187"), std::string::npos);
    replay::LinkedGame game;
    std::string why;
    ASSERT_TRUE(replay::read_link(link, game, why)) << why;
    EXPECT_EQ(game.text, kRecording);
    EXPECT_EQ(game.seconds, 1798204187u);
  }
  // A link made by another deflater, fields in another order, the player's fields beside.
  replay::LinkedGame game;
  std::string why;
  ASSERT_TRUE(replay::read_link(
      "x#at=5&time=7&keys=" + base64url(deflated(kRecording, 9)) + "&speed=2", game, why))
      << why;
  EXPECT_EQ(game.text, kRecording);
  EXPECT_EQ(game.seconds, 7u);
}

TEST(Link, WhatIsNoGameSaysWhy) {
  const std::string keys = base64url(deflated("0 a\n", 6));
  struct Case {
    std::string line;
    const char* why;
  };
  const Case cases[] = {
      {"just words", "no '#'"},
      {"index.html#time=5", "no keys"},
      {"index.html#keys=" + keys + "&time=-1", "its time"},
      {"index.html#keys=" + keys + "&time=4294967296", "its time"},
      {"index.html#keys=ab<c", "not base64url"},
      {"index.html#keys=abcde", "not base64url"},
      {"index.html#keys=" + base64url("plain text, not deflated"), "not deflated"},
      {"index.html#keys=" + keys.substr(0, keys.size() - 2), "not deflated"},
      // A bomb: 64 MiB of one byte deflates to some 64 KiB; refused at 4 MiB inflated.
      {"index.html#keys=" + base64url(deflated(std::string(64 << 20, '0'), 9)), "4 MiB"},
  };
  for (const Case& c : cases) {
    replay::LinkedGame game;
    std::string why;
    EXPECT_FALSE(replay::read_link(c.line, game, why)) << c.line.substr(0, 60);
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
    EXPECT_LE(game.text.size(), replay::kMaxLinkText);
  }
}

TEST(Link, AGamesIdIsItsKeysAndStartSecond) {
  const std::string id = replay::game_id(kRecording, 5);
  EXPECT_EQ(id.size(), 64u);
  // Its comments and screen lines are not the game; its keys and second are.
  EXPECT_EQ(replay::game_id("0 a\n\n  # note\n300 3 7 \xd0\xb9\n", 5), id);
  EXPECT_NE(replay::game_id(kRecording, 6), id);
  EXPECT_NE(replay::game_id("0 a\n301 3 7 \xd0\xb9\n", 5), id);
  // Nor how its lines are ended, spaced, split or spelt: the same keys are the same game.
  const std::string game = "# screen 5e0c8f1a\n0 a\n300 3 7 esc\n";
  for (const char* same : {"0 a\r\n300 3 7 esc\r\n", "0\ta  \n 300  3 7\tesc",
                           "0 a\n300 3\n300 7 esc\n", "0 code:97\n300 3 7 code:27\n"})
    EXPECT_EQ(replay::game_id(same, 5), replay::game_id(game, 5)) << same;
  EXPECT_NE(replay::game_id("0 a\n300 3 esc 7\n", 5), replay::game_id(game, 5));
  // The SHA-256 of "time 0\n", as any other implementation gives it.
  EXPECT_EQ(replay::game_id("", 0),
            "ee43b0d7625f9f832125a14ffd09ccd959dada438f94c9e5fdcfde794cbac09f");
}

}  // namespace
