// The PC's key repeat in the window: when the repeats of a held key come, and what stops them.
#include <gtest/gtest.h>

#include <vector>

#include "platform/window/typematic.h"

namespace {

using platform::Key;
using platform::window::Typematic;

constexpr std::uint64_t kMs = 1'000'000;
constexpr Key kUp{72, true}, kA{'a', false};

std::vector<Key> take(Typematic& t, std::uint64_t now) {
  std::vector<Key> out;
  t.take(now, out);
  return out;
}

TEST(WindowTypematic, AHeldKeyRepeatsAfterHalfASecondElevenTimesASecond) {
  Typematic t;
  EXPECT_EQ(t.next_ns(), Typematic::kNever);
  t.press(1, kUp, 1000 * kMs);
  EXPECT_EQ(t.next_ns(), 1500 * kMs);
  EXPECT_TRUE(take(t, 1499 * kMs).empty());
  EXPECT_EQ(take(t, 1500 * kMs), std::vector<Key>{kUp});
  EXPECT_EQ(t.next_ns(), 1500 * kMs + Typematic::kPeriodNs);
  // Read late, every repeat that came due meanwhile: 1.5 s held after the first is 16 more,
  // the keyboard's 10.9 a second.
  EXPECT_EQ(take(t, 3000 * kMs).size(), 16u);
  // Released: no more, and nothing to wake for.
  t.release(1);
  EXPECT_TRUE(take(t, 9000 * kMs).empty());
  EXPECT_EQ(t.next_ns(), Typematic::kNever);
}

TEST(WindowTypematic, OnlyTheLastKeyDownRepeats) {
  Typematic t;
  t.press(1, kUp, 0);
  t.press(2, kA, 300 * kMs);  // a second key down: its repeat, counted from its own press
  EXPECT_TRUE(take(t, 700 * kMs).empty());
  EXPECT_EQ(take(t, 800 * kMs), std::vector<Key>{kA});
  t.release(1);  // the first key coming up changes nothing
  EXPECT_EQ(take(t, 800 * kMs + Typematic::kPeriodNs), std::vector<Key>{kA});
  t.press(3, std::nullopt, 900 * kMs);  // Shift down: a key without a code ends the repeat
  EXPECT_TRUE(take(t, 5000 * kMs).empty());

  t.press(4, kUp, 6000 * kMs);
  t.release_all();  // the window lost the keyboard
  EXPECT_TRUE(take(t, 7000 * kMs).empty());
}

TEST(WindowTypematic, FarBehindItGoesOnFromNowWithoutABacklog) {
  Typematic t;
  t.press(1, kUp, 0);
  EXPECT_EQ(take(t, 60'000 * kMs).size(), static_cast<std::size_t>(Typematic::kMostAtOnce));
  EXPECT_EQ(t.next_ns(), 60'000 * kMs + Typematic::kPeriodNs);
  EXPECT_TRUE(take(t, 60'000 * kMs + Typematic::kPeriodNs - 1).empty());
}

}  // namespace
