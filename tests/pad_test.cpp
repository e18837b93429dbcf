// A gamepad as the game's keyboard: what each button, the d-pad and the stick send, the digit
// picker at a question, and the held B that is Escape.
#include "platform/live/pad.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/pc_keys.h"

namespace {

using platform::Key;
using platform::live::PadMapper;
using platform::live::PadState;
namespace pc = platform::pc;

// Each step changes the pad (from how the last step left it) at a moment; the keys the whole
// run gives.
struct Step {
  std::uint64_t t_ms;
  std::function<void(PadState&)> change;
  bool asks_digit = false;
};
std::vector<Key> run(const std::vector<Step>& steps) {
  PadMapper pad;
  PadState state;
  std::vector<Key> out;
  for (const Step& s : steps) {
    if (s.change) {
      s.change(state);
      pad.update(state, s.t_ms, s.asks_digit, out);
    } else {
      pad.tick(s.t_ms, out);
    }
  }
  return out;
}

TEST(Pad, ButtonsAndDirectionsAreTheGamesKeys) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
    std::vector<Key> want;
  };
  const Case cases[] = {
      {"the d-pad, once a press",
       {{0, [](PadState& p) { p.up = true; }},
        {10, [](PadState& p) { p.up = true; }},
        {20, [](PadState& p) { p.up = false; }},
        {30, [](PadState& p) { p.left = true; }}},
       {pc::kUp, pc::kLeft}},
      {"the newest direction wins",
       {{0, [](PadState& p) { p.right = true; }},
        {10, [](PadState& p) { p.down = true; }},
        {20, [](PadState& p) { p.down = false; }}},
       {pc::kRight, pc::kDown}},
      {"the stick: past the dead zone, the larger axis, no diagonals",
       {{0, [](PadState& p) { p.stick_x = 0.3f; }},
        {10, [](PadState& p) { p.stick_x = 0.9f, p.stick_y = -0.6f; }},
        {20, [](PadState& p) { p.stick_x = 0.5f, p.stick_y = -0.95f; }},
        {30, [](PadState& p) { p.stick_x = 0, p.stick_y = -0.9f; }},
        {40, [](PadState& p) { p.stick_x = 0, p.stick_y = 0; }},
        {50, [](PadState& p) { p.stick_y = 0.8f; }}},
       {pc::kRight, pc::kUp, pc::kDown}},
      {"the stick held near the diagonal turns once, not at every hair",
       {{0, [](PadState& p) { p.stick_x = 0.71f, p.stick_y = 0.70f; }},
        {10, [](PadState& p) { p.stick_x = 0.69f, p.stick_y = 0.72f; }},
        {20, [](PadState& p) { p.stick_x = 0.72f, p.stick_y = 0.69f; }},
        {30, [](PadState& p) { p.stick_x = 0.6f, p.stick_y = 0.8f; }},
        {40, [](PadState& p) { p.stick_x = 0.3f, p.stick_y = 0.95f; }},
        {50, [](PadState& p) { p.stick_x = 0.72f, p.stick_y = 0.69f; }},
        {60, [](PadState& p) { p.stick_x = -0.95f, p.stick_y = 0.3f; }}},
       {pc::kRight, pc::kDown, pc::kLeft}},
      {"A is Enter, Start is Space",
       {{0, [](PadState& p) { p.a = true; }},
        {10, [](PadState& p) { p.a = false, p.start = true; }}},
       {pc::kEnter, pc::kSpace}},
      {"B tapped does nothing",
       {{0, [](PadState& p) { p.b = true; }},
        {999, {}},
        {999, [](PadState& p) { p.b = false; }},
        {5000, {}}},
       {}},
      {"B held a second is Escape, once",
       {{0, [](PadState& p) { p.b = true; }}, {999, {}}, {1000, {}}, {9000, {}}},
       {pc::kEscape}},
      {"at a question: from 5, RB and LB within 1..9, A sends the digit",
       {{0, [](PadState& p) { p.rb = true; }, true},
        {10, [](PadState& p) { p.rb = false; }, true},
        {20, [](PadState& p) { p.a = true; }, true},
        {30, [](PadState& p) { p.a = false; }, true},
        // The next question starts at 5 again; LB five times stops at 1.
        {40, [](PadState& p) { p.lb = true; }, true},
        {50, [](PadState& p) { p.lb = false; }, true},
        {60, [](PadState& p) { p.lb = true; }, true},
        {70, [](PadState& p) { p.lb = false; }, true},
        {80, [](PadState& p) { p.lb = true; }, true},
        {90, [](PadState& p) { p.lb = false; }, true},
        {100, [](PadState& p) { p.lb = true; }, true},
        {110, [](PadState& p) { p.lb = false; }, true},
        {120, [](PadState& p) { p.lb = true; }, true},
        {130, [](PadState& p) { p.lb = false; }, true},
        {140, [](PadState& p) { p.a = true; }, true}},
       {pc::plain('6'), pc::plain('1')}},
      {"RB and LB in play send nothing", {{0, [](PadState& p) { p.rb = true, p.lb = true; }}}, {}},
  };
  for (const Case& c : cases) {
    const std::vector<Key> got = run(c.steps);
    ASSERT_EQ(got.size(), c.want.size()) << c.what;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].code, c.want[i].code) << c.what << ", key " << i;
      EXPECT_EQ(got[i].extended, c.want[i].extended) << c.what << ", key " << i;
    }
  }
}

TEST(Pad, TheHeldBSaysWhenItsEscapeIsDueAndThePickerIsShownAtAQuestion) {
  PadMapper pad;
  std::vector<Key> out;
  EXPECT_EQ(pad.next_ms(), ~std::uint64_t{0});
  PadState p;
  p.b = true;
  pad.update(p, 100, false, out);
  EXPECT_EQ(pad.next_ms(), 1100u);
  EXPECT_EQ(pad.picker_line(), "");
  p.b = false;
  pad.update(p, 200, true, out);
  EXPECT_EQ(pad.next_ms(), ~std::uint64_t{0});
  EXPECT_NE(pad.picker_line().find("5"), std::string::npos) << pad.picker_line();
  EXPECT_TRUE(out.empty());
}

}  // namespace
