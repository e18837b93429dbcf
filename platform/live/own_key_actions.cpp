#include "platform/live/own_key_actions.h"

#include <iterator>

#include "platform/host.h"

namespace platform::live {
namespace {

struct Action {
  OwnKey key;
  void (*act)(OwnKeyTarget&);
};
// In OwnKey's order, one row for each.
constexpr Action kActions[] = {
    {OwnKey::kQuit, [](OwnKeyTarget&) { throw RunEnded{EndReason::kQuit}; }},
    {OwnKey::kSuspend, [](OwnKeyTarget& t) { t.request_suspend(); }},
    {OwnKey::kFullScreen, [](OwnKeyTarget& t) { t.toggle_full_screen(); }},
    {OwnKey::kPause, [](OwnKeyTarget& t) { t.toggle_pause(); }},
    {OwnKey::kBackSeconds, [](OwnKeyTarget& t) { t.seek_by(-5'000); }},
    {OwnKey::kOnSeconds, [](OwnKeyTarget& t) { t.seek_by(5'000); }},
    {OwnKey::kBackMinute, [](OwnKeyTarget& t) { t.seek_by(-60'000); }},
    {OwnKey::kOnMinute, [](OwnKeyTarget& t) { t.seek_by(60'000); }},
    {OwnKey::kToStart, [](OwnKeyTarget& t) { t.seek_to_end(false); }},
    {OwnKey::kToEnd, [](OwnKeyTarget& t) { t.seek_to_end(true); }},
    {OwnKey::kFaster, [](OwnKeyTarget& t) { t.change_speed(true); }},
    {OwnKey::kSlower, [](OwnKeyTarget& t) { t.change_speed(false); }},
    {OwnKey::kPlayOn, [](OwnKeyTarget& t) { t.play_on(); }},
};
static_assert(std::size(kActions) == kOwnKeys);
constexpr bool in_order() {
  for (int i = 0; i < kOwnKeys; ++i)
    if (static_cast<int>(kActions[i].key) != i) return false;
  return true;
}
static_assert(in_order(), "kActions holds one row per own key, in OwnKey's order");

}  // namespace

void act(OwnKey key, OwnKeyTarget& target) {
  kActions[static_cast<int>(key)].act(target);
}

void act(const OwnKeySet& keys, OwnKeyTarget& target) {
  for (const Action& row : kActions)
    if (keys.has(row.key)) row.act(target);
}

}  // namespace platform::live
