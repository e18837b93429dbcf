// The lines under the screen: which lines take the rows there are, in what order, and how a line
// sits in its row.
#include "platform/live/strip.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::live::blank_strip_row;
using platform::live::Strip;
using platform::live::strip_row;
using platform::live::StripLine;
using platform::live::StripRow;

std::string text_of(const StripRow& row) {
  std::string s;
  for (std::size_t i = 0; i < row.size(); i += 2) s += static_cast<char>(row[i]);
  return s;
}

TEST(Strip, LinesWithTextTakeTheRowsInTheirOrder) {
  Strip strip;
  strip.set(StripLine::kGloss, "gloss");
  strip.set(StripLine::kPlayer, "bar");
  struct Case {
    int rows;
    std::vector<std::string> want;  // each row's text, trimmed
    int cut;
  };
  const Case cases[] = {
      {0, {}, 2},
      {1, {"bar"}, 1},  // one row: the player bar before the gloss
      {2, {"bar", "gloss"}, 0},
      {3, {"bar", "gloss", ""}, 0},  // a row to spare is blank
  };
  for (const Case& c : cases) {
    const auto rows = strip.layout(c.rows);
    ASSERT_EQ(rows.size(), c.want.size()) << c.rows;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      std::string t = text_of(rows[i]);
      t.erase(0, t.find_first_not_of(' '));
      t.erase(t.find_last_not_of(' ') + 1);
      EXPECT_EQ(t, c.want[i]) << c.rows << " rows, row " << i;
    }
    EXPECT_EQ(strip.cut_at(c.rows), c.cut) << c.rows;
  }
  strip.set(StripLine::kPicker, "5");
  EXPECT_EQ(text_of(strip.layout(2)[1]).find('5'), 39u);  // the picker comes between
}

TEST(Strip, ARowIsCentredAndCutTo80Columns) {
  const StripRow odd = strip_row("abc", 0x08);
  EXPECT_EQ(text_of(odd), std::string(38, ' ') + "abc" + std::string(39, ' '));
  EXPECT_EQ(odd[38 * 2 + 1], 0x08);
  EXPECT_EQ(odd[0 * 2 + 1], blank_strip_row()[1]);  // the spare cells are black blanks
  EXPECT_EQ(text_of(strip_row(std::string(90, 'x'), 0x07)), std::string(80, 'x'));
  EXPECT_EQ(strip_row("", 0x07), blank_strip_row());
}

TEST(Strip, ItsVersionMovesOnlyWhenWhatItShowsChanges) {
  Strip strip;
  const auto v0 = strip.version();
  strip.clear(StripLine::kGloss);  // nothing there: nothing changes
  EXPECT_EQ(strip.version(), v0);
  strip.set(StripLine::kGloss, "a");
  const auto v1 = strip.version();
  EXPECT_NE(v1, v0);
  strip.set(StripLine::kGloss, "a");
  EXPECT_EQ(strip.version(), v1);
  strip.set(StripLine::kGloss, "a", 0x0F);  // another colour is another look
  EXPECT_NE(strip.version(), v1);
  strip.reserve(StripLine::kGloss);
  strip.reserve(StripLine::kPicker);
  EXPECT_EQ(strip.reserved(), 2);
}

}  // namespace
