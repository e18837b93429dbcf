#include "platform/live/strip.h"

#include <algorithm>

namespace platform::live {

StripRow blank_strip_row() {
  StripRow row{};
  for (std::size_t i = 0; i < row.size(); i += 2) row[i] = ' ';
  return row;
}

StripRow strip_row(std::string_view text, std::uint8_t attribute) {
  StripRow row = blank_strip_row();
  const std::size_t n = std::min<std::size_t>(text.size(), screen::kColumns);
  const std::size_t first = (screen::kColumns - n) / 2;
  for (std::size_t i = 0; i < n; ++i) {
    row[(first + i) * 2] = static_cast<std::uint8_t>(text[i]);
    row[(first + i) * 2 + 1] = attribute;
  }
  return row;
}

void Strip::set(StripLine line, std::string_view text, std::uint8_t attribute) {
  Line& l = lines_[index(line)];
  if (l.text == text && (text.empty() || l.attribute == attribute)) return;
  l.text = std::string(text);
  l.attribute = attribute;
  ++version_;
}

int Strip::reserved() const {
  return static_cast<int>(std::count(reserved_.begin(), reserved_.end(), true));
}

std::vector<StripRow> Strip::layout(int rows) const {
  std::vector<StripRow> out;
  for (const Line& l : lines_)
    if (!l.text.empty() && static_cast<int>(out.size()) < rows)
      out.push_back(strip_row(l.text, l.attribute));
  while (static_cast<int>(out.size()) < rows) out.push_back(blank_strip_row());
  return out;
}

void StripFollowsScreen::present(const ScreenView& view) {
  if (!seen_ || view.cells.bytes != last_.bytes) {
    strip_.set(line_, text_of_(view.cells));
    last_ = view.cells;
    seen_ = true;
  }
  display_.present(view);
}

int Strip::cut_at(int rows) const {
  const int with_text = static_cast<int>(
      std::count_if(lines_.begin(), lines_.end(), [](const Line& l) { return !l.text.empty(); }));
  return std::max(0, with_text - std::max(0, rows));
}

bool Strip::shown_at(StripLine line, int rows) const {
  if (text(line).empty()) return false;
  const auto before = lines_.begin() + static_cast<std::ptrdiff_t>(index(line));
  return std::count_if(lines_.begin(), before, [](const Line& l) { return !l.text.empty(); }) <
         rows;
}

}  // namespace platform::live
