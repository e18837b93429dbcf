// The scripted virtual-time host: keys come from a key script at their arrival times, the clock
// moves only in delay and in a getch that has to wait, and tones are recorded, not played.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/host.h"
#include "platform/script/key_script.h"
#include "platform/script/screen_check.h"

namespace platform::script {

struct ToneCall {
  std::uint64_t at_ms = 0;
  std::uint16_t hz = 0;  // 0 for nosound
  bool is_sound = false;
  friend bool operator==(const ToneCall&, const ToneCall&) = default;
};

class ScriptHost : public Host {
 public:
  // With marks (a recording's screen lines), each marked line's screen is checked as its keys
  // are taken.
  explicit ScriptHost(std::vector<ScriptedKey> keys, std::int32_t start_seconds = 0,
                      std::vector<ScreenMark> marks = {});

  void present(const ScreenView& view) override;
  void poll_keys(KeyQueue& queue) override;
  bool wait_key(KeyQueue& queue) override;
  void delay_ms(std::uint16_t ms) override;
  std::int32_t seconds() override;
  void sound(std::uint16_t hz) override;
  void nosound() override;

  std::uint64_t clock_ms() const { return clock_ms_; }
  const std::vector<ToneCall>& tones() const { return tones_; }
  std::size_t presents() const { return presents_; }
  ScreenCheck& screen_check() { return check_; }
  const ScreenCheck& screen_check() const { return check_; }
  // Called on every present with the screen as it stands (invariant checks in tests).
  std::function<void(const ScreenView&)> on_present;
  // Called when a getch finds neither a waiting key nor one left in the script; a driver (a test
  // bot) may add keys with feed() and return true, or return false to end the run.
  std::function<bool()> on_starve;
  // Appends a key to the script, arriving delay_ms from now.
  void feed(Key key, std::uint64_t delay_ms = 0);

 private:
  std::vector<ScriptedKey> keys_;
  std::size_t next_ = 0;  // first key of the script not yet arrived
  std::uint64_t clock_ms_ = 0;
  std::int32_t start_seconds_;
  std::vector<ToneCall> tones_;
  std::size_t presents_ = 0;
  const screen::Buffer* shown_ = nullptr;  // the cells of the last present
  ScreenCheck check_;
};

}  // namespace platform::script
