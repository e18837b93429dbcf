// What each own key does: one row of the live core's table each, the same whichever front end
// read the key.
#include "platform/live/own_key_actions.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/host.h"

namespace {

using platform::OwnKey;

// Writes down what it is asked to do.
class Target final : public platform::live::OwnKeyTarget {
 public:
  std::string done;
  void request_suspend() override { done += "suspend;"; }
  void toggle_full_screen() override { done += "full screen;"; }
  void toggle_pause() override { done += "pause;"; }
  void seek_by(std::int64_t ms) override { done += "seek " + std::to_string(ms) + ";"; }
  void seek_to_end(bool end) override { done += end ? "to end;" : "to start;"; }
  void change_speed(bool faster) override { done += faster ? "faster;" : "slower;"; }
  void play_on() override { done += "play on;"; }
};

TEST(OwnKeyActions, EachKeyAsksItsTargetForOneThing) {
  const struct {
    OwnKey key;
    const char* done;
  } cases[] = {
      {OwnKey::kSuspend, "suspend;"},     {OwnKey::kFullScreen, "full screen;"},
      {OwnKey::kPause, "pause;"},         {OwnKey::kBackSeconds, "seek -5000;"},
      {OwnKey::kOnSeconds, "seek 5000;"}, {OwnKey::kBackMinute, "seek -60000;"},
      {OwnKey::kOnMinute, "seek 60000;"}, {OwnKey::kToStart, "to start;"},
      {OwnKey::kToEnd, "to end;"},        {OwnKey::kFaster, "faster;"},
      {OwnKey::kSlower, "slower;"},       {OwnKey::kPlayOn, "play on;"},
  };
  for (const auto& c : cases) {
    Target target;
    platform::live::act(c.key, target);
    EXPECT_EQ(target.done, c.done) << static_cast<int>(c.key);
  }
}

TEST(OwnKeyActions, QuitEndsTheRunBeforeAnythingElseOfTheSameLook) {
  Target target;
  platform::OwnKeySet keys;
  keys.add(OwnKey::kSuspend);
  keys.add(OwnKey::kQuit);
  try {
    platform::live::act(keys, target);
    FAIL() << "the quit key did not end the run";
  } catch (const platform::RunEnded& ended) {
    EXPECT_EQ(ended.reason, platform::EndReason::kQuit);
  }
  EXPECT_EQ(target.done, "");

  // A target without such a thing leaves the key at nothing.
  platform::live::OwnKeyTarget bare;
  keys = {};
  keys.add(OwnKey::kFullScreen);
  keys.add(OwnKey::kPause);
  platform::live::act(keys, bare);
}

}  // namespace
