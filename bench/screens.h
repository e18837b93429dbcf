// What the display benchmarks draw: the game's own console calls on a host that only presents,
// and the level screen as the game draws it.
#pragma once

#include <cstdint>

#include "game/texts.h"
#include "platform/console.h"
#include "platform/host.h"
#include "platform/live/parts.h"

namespace bench {

// A host that only presents, on a live display (the terminal, the window).
class PresentOnly : public platform::Host {
 public:
  explicit PresentOnly(platform::live::Display& display) : display_(display) {}
  void present(const platform::ScreenView& v) override { display_.present(v); }
  void poll_keys(platform::KeyQueue&) override {}
  bool wait_key(platform::KeyQueue&) override { return false; }
  void delay_ms(std::uint16_t) override {}
  std::int32_t seconds() override { return 0; }
  void sound(std::uint16_t) override {}
  void nosound() override {}

 private:
  platform::live::Display& display_;
};

// Level 1's screen: cleared to `background`, the frame, the status line's level field.
inline void level_screen(platform::Console& con, int background = 1) {
  con.textcolor(10);
  con.textbackground(background);
  con.clrscr();
  for (int c = 2; c < 80; ++c) {
    con.gotoxy(c, 1);
    con.cprintf(game::text::kFrameEdge.c_str());
    con.gotoxy(c, 24);
    con.cprintf(game::text::kFrameEdge.c_str());
  }
  for (int r = 2; r < 24; ++r) {
    con.gotoxy(1, r);
    con.cprintf(game::text::kFrameSide.c_str());
    con.gotoxy(80, r);
    con.cprintf(game::text::kFrameSide.c_str());
  }
  con.textcolor(15);
  con.gotoxy(6, 25);
  con.cprintf(game::text::kLevelField.c_str(), 1);
}

}  // namespace bench
