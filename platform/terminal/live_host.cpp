#include "platform/terminal/live_host.h"

#include <ctime>

#include "platform/speaker/tone.h"

namespace platform::terminal {

LiveHost::LiveHost(TerminalHost& terminal, platform::speaker::SdlSpeaker* speaker)
    : terminal_(terminal), speaker_(speaker) {
  // While a too-small terminal holds the game no game time passes: a tone must not stretch, and
  // the clock starts again from now.
  terminal_.on_hold_begin = [this] {
    if (speaker_ != nullptr && sounding_hz_ != 0) speaker_->change(clock_.logical_ns(), 0);
  };
  terminal_.on_hold_end = [this] {
    clock_.resync();
    if (speaker_ != nullptr && sounding_hz_ != 0)
      speaker_->change(clock_.logical_ns(), sounding_hz_);
  };
}

LiveHost::~LiveHost() {
  terminal_.on_hold_begin = nullptr;
  terminal_.on_hold_end = nullptr;
}

void LiveHost::present(const ScreenView& view) {
  terminal_.present(view);
}

void LiveHost::poll_keys(KeyQueue& queue) {
  terminal_.check_signals();
  terminal_.poll_keys(queue);
}

bool LiveHost::wait_key(KeyQueue& queue) {
  terminal_.check_signals();
  terminal_.wait_key(queue);
  // The game stood still for the player: its next delay counts from now, not from before.
  clock_.resync();
  return true;
}

void LiveHost::delay_ms(std::uint16_t ms) {
  terminal_.check_signals();
  clock_.delay(ms);
}

std::int32_t LiveHost::seconds() {
  terminal_.check_signals();
  return static_cast<std::int32_t>(std::time(nullptr));
}

void LiveHost::change(std::uint16_t hz) {
  sounding_hz_ = hz;
  if (speaker_ != nullptr) speaker_->change(clock_.logical_ns(), hz);
}

void LiveHost::sound(std::uint16_t hz) {
  terminal_.check_signals();
  // The old speaker could not sound 18 Hz or less; such a call leaves the tone as it was.
  if (platform::speaker::audible(hz)) change(hz);
}

void LiveHost::nosound() {
  terminal_.check_signals();
  change(0);
}

void LiveHost::silence() {
  change(0);
}

}  // namespace platform::terminal
