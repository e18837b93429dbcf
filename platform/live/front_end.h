// A live front end as the game program opens it, plays on it and closes it: the terminal, the
// window. Each brings the live core its display and its key source (parts.h); what else differs
// between them around a game is said here, so that the program treats them all alike and a new
// one is its own folder plus one row of the program's table.
//
// The program's order: open (before the speaker starts its thread, and before anything is
// drawn: a front end that cannot work says why here), start (after the speaker), the game, then
// after_demo for a demo that played out, restore, and the program's last lines.
#pragma once

#include <memory>
#include <string>

#include "platform/live/parts.h"
#include "platform/live/strip.h"

namespace platform::live {

struct FrontEndOptions {
  // The old monitor's 4:3 (each dot taller than wide), for a front end that draws the picture.
  bool four_by_three = false;
  // The lines under the screen, shown with it where there is room; its reserved lines are the
  // rows a front end that sizes itself keeps for it (the window). Null: no strip. A front end
  // that reads a pad writes the digit picker's line into it.
  Strip* strip = nullptr;
  // Gamepads as keyboards (pad.h), where the front end reads them; asks_digit tells from a
  // screen whether the game waits for a digit there (the pad's A then sends the digit picked).
  bool pads = false;
  bool (*asks_digit)(const screen::Buffer& cells) = nullptr;
};

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;  // closes what is left open

  // Takes the screen, once the speaker has started. False, with one line saying why, when it
  // cannot (the program then ends).
  virtual bool start(std::string& why_not) = 0;
  virtual Display& display() = 0;
  virtual KeySource& keys() = 0;
  // A demo has played out (the run ended as RunEnded kBlocked), the speaker silent: what the
  // player sees before the program ends. Returns at once when there is nothing to see.
  virtual void after_demo() {}
  // Gives back what the front end took (a terminal's modes and screen): after it, the program's
  // own lines reach the player.
  virtual void restore() {}
  // Why a line of the strip was not shown at some moment of the game (no row for it), for the
  // program to say after it; empty when every line was. `in_part`: the gloss was shown at other
  // moments (the terminal was made smaller, or larger, while playing).
  struct StripNotShown {
    std::string why;
    bool in_part = false;
  };
  virtual StripNotShown strip_not_shown() const { return {}; }
  // The first ending signal (platform/cli/ending_signals.h) caught, 0 for none: the program ends by
  // it.
  virtual int ending_signal() const = 0;
};

// How a front end is opened: null, with one line saying why, when it cannot work here.
using OpenFrontEnd = std::unique_ptr<FrontEnd> (*)(const FrontEndOptions&, std::string& why_not);

}  // namespace platform::live
