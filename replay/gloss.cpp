#include "replay/gloss.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "game/texts.h"
#include "screen/cp866.h"

namespace replay {
namespace {

namespace text = game::text;

// The intro is one text of three lines; each line stands on a row of its own.
std::string_view intro_line(int n) {
  std::string_view rest = text::kIntro.c_str();
  for (; n > 0; --n) rest.remove_prefix(rest.find("\r\n") + 2);
  return rest.substr(0, rest.find("\r\n"));
}

// The tone is the game's: misspelt on purpose, rude where it is rude. Short enough that a whole
// screen's glosses fit one row of 80 columns.
const std::array<GlossEntry, 13> kTable = {{
    {intro_line(1), "Dear n00b! Buzya Tyrkin made this kick-ass game 4 ya"},
    {intro_line(2), "RIP \"MIKROSHA\"..."},
    {text::kDifficultyPrompt.c_str(), "Difficultee (1-9)? Hit a digit: big = fat snake"},
    {text::kSpeedPrompt.c_str(), "Sped (1-9)? 9 is nuts"},
    {text::kGameOverLine.c_str(), "GAME OVER, DAMMIT!"},
    {text::kVictoryLine.c_str(), "U WON, DUDE !!!"},
    {text::kScoreLine.c_str(), "U snagged %d pointz"},
    {text::kLevelField.c_str(), "Levul %d"},
    {text::kLivesField.c_str(), "Lifez %d"},
    {text::kScoreField.c_str(), "Pointz %d"},
    {text::kCrabsField.c_str(), "Still 2 eat: %d"},
    // Not a text: the crash's marks (kCrash), which wait for a key.
    {"#", "SPLAT! Any key..."},
    // The title is the game's name in any language.
    {intro_line(0), "*ZMYRK*"},
}};

constexpr std::uint8_t kCrashMark = 0x23, kCrashColours = 0x6C;
const GlossEntry& kCrash = kTable[11];

struct Found {
  int at = 0;  // cell index of its first character
  std::string english;
  std::string said;  // the text as the screen shows it, in UTF-8
};

// Whether `shown` stands in `row` at `at` (its %Nd: any number printed there), and the number.
bool match(std::string_view row, std::size_t at, std::string_view shown, int& number) {
  const std::size_t percent = shown.find('%');
  const std::string_view head = shown.substr(0, percent);
  if (row.compare(at, head.size(), head) != 0) return false;
  if (percent == std::string_view::npos) return true;
  std::size_t i = at + head.size();
  while (i < row.size() && row[i] == ' ') ++i;
  std::size_t digits = i;
  while (digits < row.size() && (row[digits] == '-' || (row[digits] >= '0' && row[digits] <= '9')))
    ++digits;
  if (digits == i) return false;
  number = std::atoi(std::string(row.substr(i, digits - i)).c_str());
  const std::string_view tail = shown.substr(shown.find('d', percent) + 1);
  return row.compare(digits, tail.size(), tail) == 0;
}

// The text with its %d (or %4d, %2d) as the number.
std::string with_number(std::string_view text, int number) {
  const std::size_t percent = text.find('%');
  if (percent == std::string_view::npos) return std::string(text);
  const std::size_t d = text.find('d', percent);
  return std::string(text.substr(0, percent)) + std::to_string(number) +
         std::string(text.substr(d + 1));
}

// A text of the game's as words: UTF-8, without a box's sides and its spacing.
std::string as_said(std::string_view shown, int number) {
  std::string utf8;
  for (const char c : with_number(shown, number))
    screen::append_utf8(utf8, screen::cp866_to_unicode(static_cast<std::uint8_t>(c)));
  const std::size_t first = utf8.find_first_not_of(" |");
  if (first == std::string::npos) return {};
  std::string out;
  for (std::size_t i = first, last = utf8.find_last_not_of(" |"); i <= last; ++i)
    if (utf8[i] != ' ' || (!out.empty() && out.back() != ' ')) out += utf8[i];
  return out;
}

// Every text of the table on the screen, and a crash's marks, in the screen's order.
std::vector<Found> texts_on(const screen::Buffer& cells) {
  std::vector<Found> found;
  bool crash = false;
  for (int y = 0; y < screen::kRows; ++y) {
    std::string row(screen::kColumns, ' ');
    for (int x = 0; x < screen::kColumns; ++x) {
      row[static_cast<std::size_t>(x)] = static_cast<char>(cells.char_at(x, y));
      if (!crash && cells.char_at(x, y) == kCrashMark && cells.attr_at(x, y) == kCrashColours) {
        crash = true;
        found.push_back(
            {y * screen::kColumns + x, std::string(kCrash.english), std::string(kCrash.english)});
      }
    }
    for (const GlossEntry& entry : kTable) {
      if (&entry == &kCrash) continue;
      const std::string_view head = entry.shown.substr(0, entry.shown.find('%'));
      for (std::size_t at = row.find(head); at != std::string::npos; at = row.find(head, at + 1)) {
        int number = 0;
        if (match(row, at, entry.shown, number)) {
          found.push_back({y * screen::kColumns + static_cast<int>(at),
                           with_number(entry.english, number), as_said(entry.shown, number)});
          break;
        }
      }
    }
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const Found& a, const Found& b) { return a.at < b.at; });
  return found;
}

}  // namespace

bool asks_for_digit(const screen::Buffer& cells) {
  // The first question stays on the screen through the second, until the level's screen.
  const std::string_view question = text::kDifficultyPrompt.c_str();
  for (std::size_t i = 0; i < question.size(); ++i)
    if (cells.char_at(29 + static_cast<int>(i), 9) != static_cast<std::uint8_t>(question[i]))
      return false;
  return true;
}

std::span<const GlossEntry> gloss_table() {
  return kTable;
}

ScreenWords words(const screen::Buffer& cells) {
  ScreenWords out;
  for (const Found& f : texts_on(cells)) {
    if (!out.gloss.empty()) out.gloss += "  ";
    out.gloss += f.english;
    if (!out.said.empty()) out.said += ". ";
    out.said += f.said;
  }
  return out;
}

std::string gloss(const screen::Buffer& cells) {
  return words(cells).gloss;
}

bool flashes_next(const screen::Buffer& cells) {
  // The level field as the status line prints it, at 9: the level after it is the victory.
  const std::string level = with_number(text::kLevelField.c_str(), 9);
  for (std::size_t i = 0; i < level.size(); ++i)
    if (cells.char_at(5 + static_cast<int>(i), 24) != static_cast<std::uint8_t>(level[i]))
      return false;
  return cells.char_at(5 + static_cast<int>(level.size()), 24) == ' ';
}

}  // namespace replay
