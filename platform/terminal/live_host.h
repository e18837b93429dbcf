// The host of the real game: the terminal for screen and keys, the live clock for delay, and the
// sound card (when there is one) for the speaker.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/host.h"
#include "platform/speaker/live_clock.h"
#include "platform/speaker/sdl_speaker.h"
#include "platform/terminal/terminal_host.h"

namespace platform::terminal {

class LiveHost : public Host {
 public:
  // speaker may be null: the game then plays silently and keeps its time all the same.
  LiveHost(TerminalHost& terminal, platform::speaker::SdlSpeaker* speaker);
  ~LiveHost() override;

  void present(const ScreenView& view) override;
  void poll_keys(KeyQueue& queue) override;
  bool wait_key(KeyQueue& queue) override;
  void delay_ms(std::uint16_t ms) override;
  std::int32_t seconds() override;
  void sound(std::uint16_t hz) override;
  void nosound() override;

  // Stops any tone; the run is over.
  void silence();

 private:
  void change(std::uint16_t hz);

  TerminalHost& terminal_;
  platform::speaker::SdlSpeaker* speaker_;
  platform::speaker::LiveClock clock_;
  std::uint16_t sounding_hz_ = 0;  // what the speaker plays, for a hold to stop and resume
};

}  // namespace platform::terminal
