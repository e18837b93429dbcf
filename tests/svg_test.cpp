// The SVG picture of the screen, read back: a small reader turns the <rect> and <text> elements
// into a grid of backgrounds, glyphs and foregrounds again, and that grid must be the screen.
#include "replay/svg.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "screen/buffer.h"
#include "screen/cp866.h"

namespace {

using screen::kColumns;
using screen::kRows;

struct Element {
  std::string tag;  // "rect" or "text"
  std::map<std::string, std::string> attrs;
  std::string body;  // the text content as written, still escaped
  int num(const std::string& name) const { return std::stoi(attrs.at(name)); }
  int colour() const { return std::stoi(attrs.at("class").substr(1)); }
};

std::vector<Element> elements(const std::string& svg) {
  std::vector<Element> out;
  static const std::regex kElement(R"(<(rect|text)\b([^>]*?)(/>|>([^<]*)</text>))");
  static const std::regex kAttr(R"re(([\w:-]+)="([^"]*)")re");
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), kElement);
       it != std::sregex_iterator(); ++it) {
    Element e;
    e.tag = (*it)[1];
    const std::string attrs = (*it)[2];
    for (auto a = std::sregex_iterator(attrs.begin(), attrs.end(), kAttr);
         a != std::sregex_iterator(); ++a)
      e.attrs[(*a)[1]] = (*a)[2];
    e.body = (*it)[4];
    out.push_back(std::move(e));
  }
  return out;
}

// The code points of escaped UTF-8 text; fails the test on an entity it does not know or on a
// bare '&', '<' or '>'.
std::u32string unescape(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '&') {
      const auto end = s.find(';', i);
      EXPECT_NE(end, std::string_view::npos) << "a bare & in " << s;
      if (end == std::string_view::npos) return out;
      const auto name = s.substr(i, end - i + 1);
      if (name == "&lt;") {
        out += U'<';
      } else if (name == "&gt;") {
        out += U'>';
      } else if (name == "&amp;") {
        out += U'&';
      } else {
        ADD_FAILURE() << "unexpected entity " << name;
      }
      i = end + 1;
      continue;
    }
    EXPECT_NE(c, '>') << "a bare > in " << s;
    int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out += cp;
    i += 1 + extra;
  }
  return out;
}

// The screen as the picture shows it.
struct Picture {
  std::array<std::array<int, kColumns>, kRows> background{};
  std::array<std::array<char32_t, kColumns>, kRows> glyph{};
  std::array<std::array<int, kColumns>, kRows> foreground{};  // -1 where nothing is drawn
  int rects = 0;  // besides the one that fills the picture
  int texts = 0;
};

Picture read_picture(const std::string& svg) {
  using replay::kSvgCellHeight;
  using replay::kSvgCellWidth;
  Picture p;
  for (auto& row : p.glyph) row.fill(U' ');
  for (auto& row : p.foreground) row.fill(-1);
  std::array<std::array<int, kColumns>, kRows> painted{};
  bool filled = false;
  for (const auto& e : elements(svg)) {
    if (e.tag == "rect" && !e.attrs.contains("x")) {
      EXPECT_FALSE(filled) << "two rects fill the picture";
      EXPECT_EQ(e.num("width"), kColumns * kSvgCellWidth);
      EXPECT_EQ(e.num("height"), kRows * kSvgCellHeight);
      for (auto& row : p.background) row.fill(e.colour());
      filled = true;
    } else if (e.tag == "rect") {
      EXPECT_TRUE(filled) << "a run drawn before the picture is filled";
      ++p.rects;
      const int x0 = e.num("x") / kSvgCellWidth, y = e.num("y") / kSvgCellHeight;
      EXPECT_EQ(e.num("x") % kSvgCellWidth, 0);
      EXPECT_EQ(e.num("y") % kSvgCellHeight, 0);
      EXPECT_EQ(e.num("height"), kSvgCellHeight);
      EXPECT_EQ(e.num("width") % kSvgCellWidth, 0);
      for (int x = x0; x < x0 + e.num("width") / kSvgCellWidth; ++x) {
        EXPECT_EQ(painted[y][x]++, 0) << "cell " << x << "," << y << " painted twice";
        p.background[y][x] = e.colour();
      }
    } else {
      ++p.texts;
      const int x0 = e.num("x") / kSvgCellWidth;
      const int y = (e.num("y") - replay::kSvgBaseline) / kSvgCellHeight;
      EXPECT_EQ(e.num("x") % kSvgCellWidth, 0);
      EXPECT_EQ((e.num("y") - replay::kSvgBaseline) % kSvgCellHeight, 0);
      const auto glyphs = unescape(e.body);
      // The run is stretched to exactly its cells, so a font a little wider or narrower than
      // a cell still puts every glyph in its column.
      EXPECT_EQ(e.num("textLength"), static_cast<int>(glyphs.size()) * kSvgCellWidth);
      EXPECT_EQ(e.attrs.at("lengthAdjust"), "spacingAndGlyphs");
      EXPECT_NE(glyphs.front(), U' ') << "a run starting with a blank";
      EXPECT_NE(glyphs.back(), U' ') << "a run ending with a blank";
      for (std::size_t i = 0; i < glyphs.size(); ++i) {
        const int x = x0 + static_cast<int>(i);
        if (glyphs[i] == U' ') continue;
        EXPECT_EQ(p.foreground[y][x], -1) << "cell " << x << "," << y << " written twice";
        p.glyph[y][x] = glyphs[i];
        p.foreground[y][x] = e.colour();
      }
    }
  }
  EXPECT_TRUE(filled);
  return p;
}

bool blank(char32_t g) {
  return g == U' ' || g == U'\u00A0';
}

// Every cell of the picture against the screen it was made from.
void expect_picture_of(const screen::Buffer& buf, const Picture& p) {
  for (int y = 0; y < kRows; ++y)
    for (int x = 0; x < kColumns; ++x) {
      const auto attr = buf.attr_at(x, y);
      const char32_t g = screen::cp866_to_unicode(buf.char_at(x, y));
      SCOPED_TRACE(testing::Message() << "cell " << x << "," << y);
      EXPECT_EQ(p.background[y][x], (attr >> 4) & 7);
      if (blank(g)) {
        EXPECT_EQ(p.foreground[y][x], -1);
      } else {
        EXPECT_EQ(p.glyph[y][x], g);
        EXPECT_EQ(p.foreground[y][x], attr & 15);
      }
    }
}

void put(screen::Buffer& buf, int x, int y, std::string_view bytes, std::uint8_t attr) {
  for (const char c : bytes) buf.set(x++, y, static_cast<std::uint8_t>(c), attr);
}

screen::Buffer filled(std::uint8_t attr) {
  screen::Buffer buf;
  for (int y = 0; y < kRows; ++y)
    for (int x = 0; x < kColumns; ++x) buf.set(x, y, 0x20, attr);
  return buf;
}

TEST(Svg, EveryByteAndAttributeReadsBack) {
  // Every character byte and every attribute byte, spread over the screen in an order that
  // puts unlike neighbours next to each other, with blank stretches between them.
  screen::Buffer buf;
  std::uint32_t seed = 12345;
  for (int i = 0; i < kColumns * kRows; ++i) {
    seed = seed * 1103515245 + 12345;
    const std::uint8_t ch = (seed >> 24) % 3 == 0 ? 0x20 : static_cast<std::uint8_t>(i * 7);
    const auto attr = static_cast<std::uint8_t>(i < 256 ? i * 11 : (seed >> 16) & 0xFF);
    buf.set(i % kColumns, i / kColumns, ch, attr);
  }
  const auto svg = replay::to_svg(buf);
  expect_picture_of(buf, read_picture(svg));
}

TEST(Svg, TheDocumentAndItsPalette) {
  const auto svg = replay::to_svg(filled(0x07));
  EXPECT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"960\" height=\"600\"", 0),
            0u);
  EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
  EXPECT_NE(svg.find("monospace"), std::string::npos);
  // Blanks inside a run must keep their width.
  EXPECT_NE(svg.find("xml:space=\"preserve\""), std::string::npos);
  const char* kColours[] = {"000000", "0000AA", "00AA00", "00AAAA", "AA0000", "AA00AA",
                            "AA5500", "AAAAAA", "555555", "5555FF", "55FF55", "55FFFF",
                            "FF5555", "FF55FF", "FFFF55", "FFFFFF"};
  for (int c = 0; c < 16; ++c)
    EXPECT_NE(svg.find(".c" + std::to_string(c) + "{fill:#" + kColours[c] + "}"), std::string::npos)
        << c;
}

TEST(Svg, ColoursComeFromTheirBits) {
  struct Case {
    std::uint8_t attr;
    int background, foreground;
  };
  // Bits 0..3 give the foreground, 4..6 the background; bit 7 (blink) is not drawn.
  const Case kCases[] = {{0x1A, 1, 10}, {0x4B, 4, 11}, {0x1F, 1, 15}, {0x4E, 4, 14},
                         {0x3E, 3, 14}, {0x8F, 0, 15}, {0xFC, 7, 12}, {0x70, 7, 0}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "attribute " << int{c.attr});
    auto buf = filled(0x17);
    put(buf, 10, 5, "X", c.attr);
    const auto p = read_picture(replay::to_svg(buf));
    EXPECT_EQ(p.background[5][10], c.background);
    EXPECT_EQ(p.foreground[5][10], c.foreground);
    EXPECT_EQ(p.background[5][11], 1);
  }
}

TEST(Svg, MarkupCharactersAreEscapedAndCyrillicIsUtf8) {
  auto buf = filled(0x1F);
  put(buf, 0, 0, "<a & b>", 0x1F);
  put(buf, 0, 1, "\x86\xEB\xE1\xAD\xA5\xA9 - 3", 0x1F);  // the lives field: Жысней - 3
  put(buf, 0, 2, "\x11\x10\x0A\xDB\x3A\xCD\xBA", 0x1E);  // crab, obstacle, body, head, frame
  const auto svg = replay::to_svg(buf);
  EXPECT_NE(svg.find(">&lt;a &amp; b&gt;</text>"), std::string::npos);
  EXPECT_NE(svg.find(">Жысней - 3</text>"), std::string::npos);
  EXPECT_NE(svg.find(">◄►◙█:═║</text>"), std::string::npos);
  expect_picture_of(buf, read_picture(svg));
}

TEST(Svg, RunsJoinAcrossOneBlankAndSplitAtAColourChangeOrAGap) {
  auto buf = filled(0x1A);
  put(buf, 3, 4, "AB C", 0x1E);   // one run: the single blank belongs to it
  put(buf, 3, 5, "AB", 0x1E);     // a new colour after the blank: a new run
  put(buf, 6, 5, "C", 0x1F);      //
  put(buf, 3, 6, "A", 0x4E);      // a red background under yellow text and the same
  put(buf, 4, 6, "B", 0x1E);      // yellow on blue: one text over two backgrounds
  put(buf, 3, 8, "AB  C", 0x1E);  // two blanks: "C" starts a text at its own cell
  buf.set(10, 7, 0x00, 0x4F);     // a zero byte draws nothing, nor does the
  buf.set(11, 7, 0xFF, 0x4F);     // no-break space; only their red background shows
  const auto svg = replay::to_svg(buf);
  const auto at = [](int x, int y, int n) {
    return "<text x=\"" + std::to_string(x * replay::kSvgCellWidth) + "\" y=\"" +
           std::to_string(y * replay::kSvgCellHeight + replay::kSvgBaseline) + "\" textLength=\"" +
           std::to_string(n * replay::kSvgCellWidth) + "\"";
  };
  for (const auto& [x, y, n] :
       {std::array{3, 4, 4}, {3, 5, 2}, {6, 5, 1}, {3, 6, 2}, {3, 8, 2}, {7, 8, 1}})
    EXPECT_NE(svg.find(at(x, y, n)), std::string::npos) << x << "," << y;
  EXPECT_NE(svg.find(">AB C</text>"), std::string::npos);
  const auto p = read_picture(svg);
  EXPECT_EQ(p.texts, 6);
  EXPECT_EQ(p.rects, 2);  // (3, 6) and (10..11, 7)
  expect_picture_of(buf, p);
}

TEST(Svg, TheCommonestBackgroundFillsThePicture) {
  // A red screen with a blue row: one fill and one rect, not 24 rows of red rects.
  auto buf = filled(0x4E);
  for (int x = 0; x < kColumns; ++x) buf.set(x, 24, 0x20, 0x1F);
  const auto p = read_picture(replay::to_svg(buf));
  EXPECT_EQ(p.background[0][0], 4);
  EXPECT_EQ(p.background[24][79], 1);
  EXPECT_EQ(p.rects, 1);
  EXPECT_EQ(p.texts, 0);
}

}  // namespace
